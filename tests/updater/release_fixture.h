#pragma once
// Real releases for the updater tests: minisign keys made with `minisign -G
// -W`, archives laid out like the per-user package (one top folder holding
// bin/vexlo, here a script that prints its version), signatures made by
// `minisign -S`, and a per-user install whose current version is 1.0.107.

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vexlo::testing {

// Runs a tool and returns its standard output; a failure ends the test.
std::string runTool(const std::string& program, const std::vector<std::string>& args);

struct KeyPair {
  std::filesystem::path publicKey;
  std::filesystem::path secretKey;
  std::string setting;  // base64 of the public key file, as the build carries it
};
KeyPair makeKeyPair(const std::filesystem::path& dir, const std::string& name);

// `<dir>/<fileName>`: a .tar.gz with vexlo-desktop-<version>/bin/vexlo
// printing `version`, plus `padding` random bytes so the download takes
// several chunks.
std::filesystem::path makeArchive(const std::filesystem::path& dir, const std::string& fileName,
                                  const std::string& version, std::size_t padding = 300 * 1024);

struct SignOptions {
  std::string trustedComment;
  bool legacy = false;  // minisign's "Ed" form (signs the bytes, not their hash)
};
// The text of the .minisig file.
std::string sign(const std::filesystem::path& file, const KeyPair& key, const SignOptions& options);

// <root>/versions/<version>/bin/vexlo and <root>/current -> versions/<version>.
void makeInstall(const std::filesystem::path& root, const std::string& version);

// What the program behind `program` prints.
std::string programOutput(const std::filesystem::path& program);

}  // namespace vexlo::testing
