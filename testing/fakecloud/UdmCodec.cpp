/*
 * Lays out and reads the protocol's frames at fixed byte offsets. A reply starts as a 20-byte
 * frame from StartReply, gets its fields written or appended, and is closed by FinishReply, which
 * must come last because the length and check depend on the final size. Entries share their first
 * 40 bytes in each form; the stored forms then use fixed-width text fields, the packed ones text
 * lengths followed by the text.
 */
#include "UdmCodec.h"

namespace fakecloud::udm {
namespace {

// At most 259 code units of a name or path travel; the stored field keeps a terminator.
std::u16string Bounded(const std::u16string& text) { return text.substr(0, kWideUnits - 1); }

// +0 type, +4 file number, +12 parent, +20 size, +28 (zero here), +32 and +36 time stamps.
void PutCommonFields(WireWriter& out, std::size_t offset, const Entry& entry) {
  out.U32(offset + 0, entry.type);
  out.U64(offset + 4, entry.fileNo);
  out.U64(offset + 12, entry.parentNo);
  out.U64(offset + 20, entry.size);
  out.U32(offset + 28, 0);
  out.U32(offset + 32, entry.modifyTime);
  out.U32(offset + 36, entry.secondTime);
}

}  // namespace

Header ReadHeader(const uint8_t* data) {
  // The caller must supply at least 16 readable bytes; the size is not checked here.
  WireReader in(data, kHeaderSize);
  return {in.U16(0), in.U16(2), in.U32(4), in.U32(8), in.U32(12)};
}

void WriteHeader(WireWriter& out, const Header& header) {
  out.U16(0, header.version);
  out.U16(2, header.code);
  out.U32(4, header.key);
  out.U32(8, header.length);
  out.U32(12, header.check);
}

WireWriter StartReply(uint16_t requestCode, uint32_t key, int32_t ret) {
  WireWriter reply(kHeaderSize + 4);
  reply.U16(0, kVersion);
  // Request 0x31 is answered as 0x1031.
  reply.U16(2, static_cast<uint16_t>(requestCode + 0x1000));
  reply.U32(4, key);
  reply.I32(16, ret);
  return reply;
}

void FinishReply(WireWriter& reply) {
  WireReader in(reply.bytes());
  Header header = ReadHeader(reply.bytes().data());
  header.length = static_cast<uint32_t>(in.size() - kHeaderSize);
  // The check covers the length, so the length is set first: a 28-byte frame gets length 12.
  header.check = header.ExpectedCheck();
  WriteHeader(reply, header);
}

// The snack field ends at 16 + 160 = 176, where the signature starts; that ends at 216, where a
// request's own fields begin.
std::string SnackOf(const WireReader& request) { return request.Text(16, 160); }
std::string AuthOf(const WireReader& request) { return request.Text(176, 40); }

void PutStoredEntry(WireWriter& out, std::size_t offset, const Entry& entry) {
  PutCommonFields(out, offset, entry);
  out.U32(offset + 40, entry.uploadComplete);
  out.U32(offset + 44, 0);
  // The record ends at 48 + 260 * 2 = 568 bytes.
  out.Wide(offset + 48, Bounded(entry.name), kWideUnits);
}

void PutStoredBinEntry(WireWriter& out, std::size_t offset, const BinEntry& entry) {
  PutCommonFields(out, offset, entry.entry);
  out.I32(offset + 40, entry.deleteTime);
  // The deletion time takes +40 here, so the upload flag moves to +44.
  out.I32(offset + 44, static_cast<int32_t>(entry.entry.uploadComplete));
  out.U32(offset + 48, 0);
  out.Wide(offset + 52, Bounded(entry.entry.name), kWideUnits);
  out.Wide(offset + 572, Bounded(entry.fullPath), kWideUnits);
}

void AppendPackedEntry(WireWriter& out, const Entry& entry) {
  // Taken before any write, since each write below grows the frame.
  std::size_t offset = out.size();
  std::u16string name = Bounded(entry.name);
  PutCommonFields(out, offset, entry);
  out.U32(offset + 40, entry.uploadComplete);
  out.U32(offset + 44, 0);
  // Counts the bytes of the cut name, so "nm" gives 4 and the largest value is 518.
  out.U32(offset + 48, static_cast<uint32_t>(name.size() * 2));
  out.AppendUnits(name);
}

void AppendPackedBinEntry(WireWriter& out, const BinEntry& entry) {
  std::size_t offset = out.size();
  std::u16string name = Bounded(entry.entry.name);
  std::u16string path = Bounded(entry.fullPath);
  PutCommonFields(out, offset, entry.entry);
  out.I32(offset + 40, entry.deleteTime);
  out.I32(offset + 44, static_cast<int32_t>(entry.entry.uploadComplete));
  out.U32(offset + 48, 0);
  out.U32(offset + 52, static_cast<uint32_t>(name.size() * 2));
  out.U32(offset + 56, static_cast<uint32_t>(path.size() * 2));
  // The fixed part ends at +60; the name comes first and the path follows without a gap, so a
  // reader needs the name's length to find the path.
  out.AppendUnits(name);
  out.AppendUnits(path);
}

Statistics ReadStatistics(const WireReader& request) {
  return {request.U64(16), request.U64(24), request.U64(32),
          request.U64(40), request.U32(48), request.U32(52)};
}

}  // namespace fakecloud::udm
