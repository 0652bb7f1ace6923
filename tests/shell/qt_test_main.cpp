// GoogleTest with a QCoreApplication, for the pieces that need Qt's event
// loop (signals across threads, local sockets) but no display.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
