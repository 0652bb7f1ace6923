/*
 * Builds real release material for the updater tests by running external tools: minisign makes
 * keys and signatures, base64 turns the public key file into the setting string, and tar packs a
 * versioned tree into a .tar.gz. Every tool goes through runTool. runTool collects the tool's
 * output line by line and fails the current test when the tool cannot start or exits
 * unsuccessfully. The programs written here are shell scripts that echo their version, so
 * programOutput can tell which version a path starts.
 */
#include "release_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <random>

#include "base/process.h"
#include "platform/platform.h"

namespace vexlo::testing {

namespace fs = std::filesystem;

std::string runTool(const std::string& program, const std::vector<std::string>& args) {
  base::ProcessSpec spec;
  spec.program = program;
  spec.args = args;
  spec.stdinMode = base::Stdio::Null;
  std::string out;
  std::string err;
  // Each line arrives without its ending, so a newline is added back before it is appended to out
  // or err by stream; callers trim the final one.
  auto status = base::runAndStreamLines(platform::systemProcessLauncher(), spec,
                                        [&](base::StreamId stream, const std::string& line) {
                                          (stream == base::StreamId::Stdout ? out : err) += line + "\n";
                                        });
  // EXPECT rather than ASSERT, so a failing tool records its stderr but the function still returns
  // whatever stdout it gathered.
  EXPECT_TRUE(status.ok() && status->success()) << program << " failed: " << err;
  return out;
}

KeyPair makeKeyPair(const fs::path& dir, const std::string& name) {
  KeyPair pair{dir / (name + ".pub"), dir / (name + ".key"), {}};
  // -W writes the secret key without a password, so later signing needs no prompt.
  runTool("minisign", {"-G", "-W", "-p", pair.publicKey.string(), "-s", pair.secretKey.string()});
  // -w0 keeps the base64 on one line; the loop then drops the newline that runTool appended.
  pair.setting = runTool("base64", {"-w0", pair.publicKey.string()});
  while (!pair.setting.empty() && pair.setting.back() == '\n') pair.setting.pop_back();
  return pair;
}

void writeProgram(const fs::path& path, const std::string& version) {
  writeFile(path, "#!/bin/sh\necho " + version + "\n");
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

fs::path makeArchive(const fs::path& dir, const std::string& fileName, const std::string& version,
                     std::size_t padding) {
  const fs::path tree = dir / ("tree-" + fileName);
  const std::string top = "vexlo-desktop-" + version;
  writeProgram(tree / top / "bin" / "vexlo", version);
  std::string noise(padding, '\0');
  // The seed comes from padding plus version length, so the same inputs give the same bytes on
  // every run, and random bytes keep gzip from shrinking the archive.
  std::mt19937 random(static_cast<std::mt19937::result_type>(padding + version.size()));
  for (char& c : noise) c = static_cast<char>(random() & 0xFF);
  writeFile(tree / top / "share" / "vexlo-desktop" / "data.bin", noise);
  const fs::path archive = dir / fileName;
  runTool("tar", {"-czf", archive.string(), "-C", tree.string(), top});
  return archive;
}

std::string sign(const fs::path& file, const KeyPair& key, const SignOptions& options) {
  const fs::path signature = file.string() + ".minisig";
  std::vector<std::string> args = {
      "-S", "-s", key.secretKey.string(), "-m", file.string(), "-x", signature.string(), "-t", options.trustedComment};
  if (options.legacy) args.emplace_back("-l");
  runTool("minisign", args);
  return readFile(signature);
}

void makeInstall(const fs::path& root, const std::string& version) {
  writeProgram(root / "versions" / version / "bin" / "vexlo", version);
  // The link target is relative, so it resolves inside root wherever root lives.
  fs::create_directory_symlink(fs::path("versions") / version, root / "current");
}

std::string programOutput(const fs::path& program) {
  std::string out = runTool(program.string(), {});
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace vexlo::testing
