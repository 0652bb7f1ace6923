#include "push/message_encryption.h"

#include <gtest/gtest.h>

#include "trust/base64url.h"

namespace vexlo::push {
namespace {

std::string bytes(const char* base64url) { return trust::decodeBase64(base64url).value(); }

// The worked example of the Web Push encryption standard: its keys and salt
// must give its body, byte for byte.
TEST(MessageEncryption, FixedKeysAndSaltGiveThePublishedBody) {
  auto sender = P256Key::fromPrivate(bytes("yfWPiYE-n46HLnH0KqZOF1fJJU3MYrct3AELtAQ-oRw"));
  ASSERT_TRUE(sender) << sender.error();
  EXPECT_EQ(trust::encodeBase64Url(sender->publicRaw()),
            "BP4z9KsN6nGRTbVYI_c7VJSPQTBtkgcy27mlmlMoZIIgDll6e3vCYLocInmYWAmS6TlzAC8wEqKK6PBru3jl7A8");
  const SubscriptionKeys receiver{
      bytes("BCVxsr7N_eNgVRqvHtD0zTZsEc6-VV-JvLexhqUzORcxaOzi6-AYWXvTBHm4bjyPjs7Vd8pZGH6SRpkNtoIAiw4"),
      bytes("BTBZMqHH6r4Tts7J_aSIgg")};

  auto body =
      encryptMessage("When I grow up, I want to be a watermelon", receiver, *sender, bytes("DGv6ra1nlYgDCS1FRnbzlw"));
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(
      trust::encodeBase64Url(*body),
      "DGv6ra1nlYgDCS1FRnbzlwAAEABBBP4z9KsN6nGRTbVYI_c7VJSPQTBtkgcy27mlmlMoZIIgDll6e3vCYLocInmYWAmS6TlzAC8wEqKK6PB"
      "ru3jl7A_yl95bQpu6cVPTpK4Mqgkf1CXztLVBSt2Ks3oZwbuwXPXLWyouBWLVWGNWQexSgSxsj_Qulcy4a-fN");
}

TEST(MessageEncryption, EveryMessageHasItsOwnKeyAndSalt) {
  auto receiver = P256Key::generate();
  ASSERT_TRUE(receiver);
  const SubscriptionKeys keys{receiver->publicRaw(), std::string(16, 'a')};
  auto first = encryptMessage("same text", keys);
  auto second = encryptMessage("same text", keys);
  ASSERT_TRUE(first && second);
  // Salt (16), record size (4), key id length (1), our public key (65), then the record with its tag.
  ASSERT_EQ(first->size(), 86 + 9 + 1 + 16);
  EXPECT_NE(first->substr(0, 16), second->substr(0, 16));
  EXPECT_NE(first->substr(21, 65), second->substr(21, 65));
}

TEST(MessageEncryption, SubscriptionKeysThatCannotBeUsedAreRefused) {
  auto receiver = P256Key::generate();
  ASSERT_TRUE(receiver);
  std::string offCurve = receiver->publicRaw();
  offCurve[64] = static_cast<char>(offCurve[64] ^ 1);
  struct Case {
    const char* name;
    SubscriptionKeys keys;
    std::size_t textSize;
  };
  const Case cases[] = {
      {"a point off the curve", {offCurve, std::string(16, 'a')}, 10},
      {"a compressed key", {receiver->publicRaw().substr(0, 33), std::string(16, 'a')}, 10},
      {"no key", {"", std::string(16, 'a')}, 10},
      {"a short auth secret", {receiver->publicRaw(), std::string(15, 'a')}, 10},
      {"a text longer than one record", {receiver->publicRaw(), std::string(16, 'a')}, kRecordSize},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(encryptMessage(std::string(c.textSize, 'x'), c.keys)) << c.name;
  }
}

TEST(P256Key, PrivateScalarsOutsideTheGroupAreRefused) {
  EXPECT_FALSE(P256Key::fromPrivate(std::string(32, '\0')));
  EXPECT_FALSE(P256Key::fromPrivate(std::string(32, '\xff')));
  EXPECT_FALSE(P256Key::fromPrivate(std::string(31, '\x01')));
  auto key = P256Key::generate();
  ASSERT_TRUE(key);
  auto again = P256Key::fromPrivate(key->privateScalar());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->publicRaw(), key->publicRaw());
}

}  // namespace
}  // namespace vexlo::push
