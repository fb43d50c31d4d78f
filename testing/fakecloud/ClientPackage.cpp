/*
 * Builds a Debian archive in memory from nested containers: the control text goes into a tar, and
 * the tars go into an ar archive. The installer is either the profile's own bytes or this archive,
 * built anew on each call, and the digest is taken over a build of its own. The headers carry zero
 * times, so equal arguments give equal bytes and the digest fits a separately built download.
 */
#include "ClientPackage.h"

#include <cstdio>
#include <cstring>

#include "Sha256.h"

namespace fakecloud {
namespace {

constexpr std::size_t kTarBlock = 512;

// A number as octal digits filling width - 1 places and a NUL, as tar and ar headers write them.
void PutOctal(char* field, std::size_t width, unsigned long value) {
  // The width includes the NUL: 0644 in a field of 8 becomes "0000644" and a NUL.
  std::snprintf(field, width, "%0*lo", static_cast<int>(width - 1), value);
}

// One ustar header for a folder ('5') or a regular file ('0').
std::string TarHeader(const std::string& name, char type, std::size_t size) {
  char header[kTarBlock] = {};
  // Copies at most 99 of the field's 100 bytes, so the zeroed header keeps a closing NUL; a longer
  // name is cut.
  std::strncpy(header, name.c_str(), 99);
  PutOctal(header + 100, 8, type == '5' ? 0755 : 0644);
  PutOctal(header + 108, 8, 0);
  PutOctal(header + 116, 8, 0);
  PutOctal(header + 124, 12, size);
  PutOctal(header + 136, 12, 0);
  header[156] = type;
  // Six bytes take in the NUL after "ustar"; the version "00" that follows has none.
  std::memcpy(header + 257, "ustar", 6);
  std::memcpy(header + 263, "00", 2);
  std::strcpy(header + 265, "root");
  std::strcpy(header + 297, "root");
  // The checksum is taken with its own field as blanks.
  std::memset(header + 148, ' ', 8);
  unsigned long sum = 0;
  for (const char c : header) sum += static_cast<unsigned char>(c);
  std::snprintf(header + 148, 8, "%06lo", sum);
  header[155] = ' ';
  return std::string(header, kTarBlock);
}

std::string Tar(const std::string& fileName, const std::string& contents) {
  std::string tar = TarHeader("./", '5', 0);
  if (!fileName.empty()) {
    tar += TarHeader("./" + fileName, '0', contents.size());
    tar += contents;
    // Pads to a whole block: 700 bytes get 324 zeros. The outer remainder keeps contents of
    // exactly 1024 bytes from getting a needless 512.
    tar.append((kTarBlock - contents.size() % kTarBlock) % kTarBlock, '\0');
  }
  // Two zero blocks mark the end of a tar.
  tar.append(2 * kTarBlock, '\0');
  return tar;
}

std::string ArMember(const std::string& name, const std::string& contents) {
  char header[61];
  // The fields and the two closing characters make 60 bytes; the 61st is for snprintf's NUL, which
  // stays out of the member.
  std::snprintf(header, sizeof header, "%-16s%-12d%-6d%-6d%-8s%-10zu`\n", name.c_str(), 0, 0, 0, "100644",
                contents.size());
  std::string member(header, 60);
  member += contents;
  // Members start at even offsets; this filler byte is not counted in the header's size.
  if (contents.size() % 2) member += '\n';
  return member;
}

}  // namespace

std::string SmallDebianPackage(const std::string& package, const std::string& version) {
  const std::string control = "Package: " + package + "\nVersion: " + version +
                              "\nArchitecture: amd64\nMaintainer: Kestrum Cloud test service "
                              "<test@kestrumcloud.example>\nDescription: stand-in client update\n"
                              " The package the local fake service offers as the newest client.\n";
  // The order matters: readers of the format expect debian-binary first, then the control archive,
  // then the data.
  return "!<arch>\n" + ArMember("debian-binary", "2.0\n") + ArMember("control.tar", Tar("control", control)) +
         ArMember("data.tar", Tar("", ""));
}

std::string ClientInstaller(const AccountProfile& profile) {
  return profile.clientInstaller.empty() ? SmallDebianPackage("kestrum-cloud", profile.clientVersion)
                                         : profile.clientInstaller;
}

std::string ClientInstallerSha256(const AccountProfile& profile) {
  return Sha256Hex(ClientInstaller(profile));
}

}  // namespace fakecloud
