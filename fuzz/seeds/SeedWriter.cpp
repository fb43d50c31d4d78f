// Writes the generated seed inputs of the fuzz targets: the server replies as the fake service's
// own codecs encode them. Run by hand after a change of a target's input layout:
//   fuzz_seed_writer <repository>/fuzz/corpus
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "ApiPacket.h"
#include "BlockSession.h"
#include "CdsPacket.h"
#include "FileOpenSession.h"
#include "HandlerSession.h"
#include "JuiceToken.h"
#include "MetadataSession.h"
#include "UdmCodec.h"
#include "UdmHandler.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace fakecloud;

// The frames go into the file back to back with no separator, so a target finds their limits from
// the headers alone. A setup byte is passed as a frame of length one. An existing seed of the same
// name is overwritten, while other files in the folder stay.
void Write(const std::filesystem::path& folder, const std::string& name, const std::vector<Bytes>& frames) {
  std::filesystem::create_directories(folder);
  std::ofstream file(folder / name, std::ios::binary | std::ios::trunc);
  for (const Bytes& frame : frames) file.write(reinterpret_cast<const char*>(frame.data()), frame.size());
}

// Takes the writer by value so that a caller can move its reply in. FinishReply has to come after
// the last field, append or resize, because the header's check has to match the header as it is
// sent.
Bytes Finish(WireWriter reply) {
  udm::FinishReply(reply);
  return reply.bytes();
}

// The number alone decides type and size: 20 gives a file of 20000 bytes, while 21 and 24 divide
// by 3 and become folders, whatever their names say. The parent is the folder that the target's
// own listing request asks for.
Entry FileEntry(uint64_t fileNo, const std::u16string& name) {
  Entry entry;
  entry.type = fileNo % 3 == 0 ? kFolder : kFile;
  entry.fileNo = fileNo;
  entry.parentNo = fuzz::metadata::kListedFolder;
  entry.size = fileNo * 1000;
  entry.modifyTime = 1700000000;
  entry.secondTime = 1700000000;
  entry.uploadComplete = 1;
  entry.name = name;
  return entry;
}

// The deletion time lies 100 seconds after the modification time that FileEntry sets, so the
// entry's history stays plausible.
BinEntry BinnedEntry(uint64_t fileNo, const std::u16string& name) {
  BinEntry binned;
  binned.entry = FileEntry(fileNo, name);
  binned.deleteTime = 1700000100;
  binned.fullPath = u"/Sync/" + name;
  return binned;
}

// Builds a listing reply for both kinds of listing; the append function encodes one item at the
// start of an empty writer, and its bytes are then joined to the reply. The count comes from the
// items themselves, so these pages do not claim more than they carry.
template <typename Item, typename Append>
Bytes Page(uint16_t code, uint32_t key, const std::vector<Item>& items, bool more, Append append) {
  WireWriter reply = udm::StartReply(code, key, 0);
  reply.I32(20, static_cast<int32_t>(items.size()));
  reply.I32(24, more ? 1 : 0);
  // The word at 28 is written just when entries follow it; an empty page ends after the more flag
  // at 24.
  if (!items.empty()) {
    reply.U32(28, 0);
    for (const Item& item : items) {
      WireWriter one;
      append(one, item);
      reply.Append(one.bytes());
    }
  }
  return Finish(std::move(reply));
}

Bytes FolderPage(uint32_t key, const std::vector<Entry>& entries, bool more) {
  return Page(udm::kSelect, key, entries, more, udm::AppendPackedEntry);
}

Bytes BinPage(uint32_t key, const std::vector<BinEntry>& entries, bool more) {
  return Page(udm::kBinSelect, key, entries, more, udm::AppendPackedBinEntry);
}

// The key is derived from the code, so this suits a request that the target sends once. The entry
// starts at byte 20, right after the 32-bit result at 16.
Bytes EntryReply(uint16_t code, const Entry& entry) {
  WireWriter reply = udm::StartReply(code, fuzz::metadata::WireKeyOf(code), 0);
  udm::PutStoredEntry(reply, 20, entry);
  return Finish(std::move(reply));
}

// Keys in these seeds are small ordinals, not the client's real keys: the target turns ordinal n
// into the client's n-th key and repairs the header check if it was right before. A seed therefore
// stays valid whatever key the client starts from.
void WriteMetadataSeeds(const std::filesystem::path& folder) {
  using fuzz::metadata::kRequestCodes;
  using fuzz::metadata::kRequestCount;
  using fuzz::metadata::WireKeyOf;
  // The target's requests take ordinals 1 to kRequestCount. The first request the client makes by
  // itself, such as the one for a further listing page, gets the next one.
  const uint32_t firstOwnKey = kRequestCount + 1;

  std::vector<Bytes> answered;
  // Replies follow the order of the target's request list, one for each request. A code added to
  // that list without a case here falls to the default and gets a bare reply.
  for (uint16_t code : kRequestCodes) {
    const uint32_t key = WireKeyOf(code);
    switch (code) {
      case udm::kNegotiate: {
        WireWriter reply = udm::StartReply(code, key, 0);
        reply.U64(20, 1);  // the root folder
        // Pads the body with zeros to its full length. This must happen before Finish, so that the
        // finished header describes the padded reply.
        reply.bytes().resize(udm::kHeaderSize + 52, 0);
        answered.push_back(Finish(std::move(reply)));
        break;
      }
      case udm::kInsert:
        answered.push_back(EntryReply(code, FileEntry(20, u"new")));
        break;
      case udm::kBinRecover:
        answered.push_back(EntryReply(code, FileEntry(11, u"restored")));
        break;
      case udm::kDeleteToBin: {
        WireWriter reply = udm::StartReply(code, key, 0);
        udm::PutStoredBinEntry(reply, 20, BinnedEntry(7, u"binned"));
        answered.push_back(Finish(std::move(reply)));
        break;
      }
      case udm::kSelect:
        answered.push_back(FolderPage(key, {FileEntry(21, u"a.txt"), FileEntry(24, u"folder")}, false));
        break;
      case udm::kBinSelect:
        answered.push_back(BinPage(key, {BinnedEntry(31, u"old.txt")}, false));
        break;
      case udm::kUsedCapacity: {
        WireWriter reply = udm::StartReply(code, key, 0);
        reply.U64(20, 123456);
        reply.U64(28, 1073741824);
        answered.push_back(Finish(std::move(reply)));
        break;
      }
      case udm::kRefresh: {
        WireWriter reply = udm::StartReply(code, key, 0);
        reply.U32(20, 2);
        answered.push_back(Finish(std::move(reply)));
        break;
      }
      default: {
        Bytes reply = UdmHandler::BareReply(code, key, 0);
        // The number is little-endian, so its low byte at 20 is enough for a small value. Changing
        // the body after the reply was built leaves the header valid, because the check is
        // computed from the header's own fields. The size test keeps the write off replies too
        // short to hold the 8 bytes from 20 to 27.
        if (reply.size() >= 28) reply[20] = 9;  // the file number the request named
        answered.push_back(reply);
        break;
      }
    }
  }
  Write(folder, "every_request_answered", answered);

  std::vector<Bytes> refused;
  // A nonzero result also takes the listing answers past the target's count check, which looks at
  // the entries just when the result is 0.
  for (uint16_t code : kRequestCodes) refused.push_back(UdmHandler::BareReply(code, WireKeyOf(code), -924));
  Write(folder, "every_request_refused", refused);

  // The first page answers the target's request. Its more flag makes the client ask again under
  // its own key, kRequestCount + 1, and the second page causes the request with kRequestCount + 2.
  // The order matters: a later page matches nothing until the page before it has been handled. The
  // cleared flag on the last page ends the chain.
  Write(folder, "folder_listing_in_three_pages",
        {FolderPage(WireKeyOf(udm::kSelect), {FileEntry(21, u"a"), FileEntry(22, u"b")}, true),
         FolderPage(firstOwnKey, {FileEntry(23, u"c"), FileEntry(24, u"d")}, true),
         FolderPage(firstOwnKey + 1, {FileEntry(25, u"e")}, false)});
  // The follow-up key is firstOwnKey here too, because a run starts with a fresh client and this
  // seed causes a single further request.
  Write(folder, "bin_listing_in_two_pages",
        {BinPage(WireKeyOf(udm::kBinSelect), {BinnedEntry(31, u"x"), BinnedEntry(32, u"y")}, true),
         BinPage(firstOwnKey, {BinnedEntry(33, u"z")}, false)});
  // With a count of 0 the answer passed on must be exactly the fixed part of a listing reply,
  // which the target checks.
  Write(folder, "empty_listings",
        {FolderPage(WireKeyOf(udm::kSelect), {}, false), BinPage(WireKeyOf(udm::kBinSelect), {}, false)});
  // Key 0 lies outside the range the target maps, so the frame reaches the client with its key
  // unchanged.
  Write(folder, "negotiation_without_key", {UdmHandler::BareReply(udm::kNegotiate, 0, 0)});
}

// File-open replies: the metadata link's header with version 4102.
WireWriter FileOpenReply(uint16_t requestCode, uint32_t key, int32_t ret) {
  // StartReply has already written the metadata link's version, and the next line replaces it. The
  // reply is returned unfinished, so a caller may still add fields and must call Finish itself.
  WireWriter reply = udm::StartReply(requestCode, key, ret);
  reply.U16(0, 4102);
  return reply;
}

// A refused open has the same length as a granted one, with zeros in place of the fields. On
// success the fields join without gaps: the token text at 32 takes 200 bytes up to the server
// count at 232, and the address at 236 takes 16 up to the port at 252. One address is written
// whatever the count says, so with servers at 0 the count alone tells that there is none.
Bytes OpenReply(uint32_t key, int32_t ret, uint64_t storageFileNo, int32_t servers) {
  WireWriter reply = FileOpenReply(2, key, ret);
  reply.bytes().resize(udm::kHeaderSize + 238, 0);
  if (ret == 0) {
    reply.Text(32, MakeJuice({storageFileNo, 1}), 200);
    reply.I32(232, servers);
    reply.Text(236, "127.0.0.1", 16);
    reply.U16(252, 7001);
  }
  return Finish(std::move(reply));
}

void WriteFileOpenSeeds(const std::filesystem::path& folder) {
  using fuzz::fileopen::Waiting;
  using fuzz::fileopen::WireKeyOf;
  // The hello reply carries key 0, unlike the open and close replies, whose keys stand for waiting
  // requests.
  const Bytes hello = Finish(FileOpenReply(1, 0, 0));
  Write(folder, "hello_open_close",
        {hello, OpenReply(WireKeyOf(Waiting::kOpen), 0, 900, 1),
         Finish(FileOpenReply(3, WireKeyOf(Waiting::kClose), 0))});
  Write(folder, "hello_refused", {Finish(FileOpenReply(1, 0, -1))});
  Write(folder, "open_refused_close_failed",
        {OpenReply(WireKeyOf(Waiting::kOpen), -980, 0, 0),
         Finish(FileOpenReply(3, WireKeyOf(Waiting::kClose), -924))});
  Write(folder, "open_without_server", {OpenReply(WireKeyOf(Waiting::kOpen), 0, 900, 0)});
  // These answer requests whose file has moved on in the meantime. The two opens carry different
  // storage numbers, 901 and 902, so that their tokens can be told apart.
  Write(folder, "replies_for_files_gone",
        {OpenReply(WireKeyOf(Waiting::kOpenOfClosed), 0, 901, 1),
         OpenReply(WireKeyOf(Waiting::kOpenOfDropped), 0, 902, 1),
         Finish(FileOpenReply(3, WireKeyOf(Waiting::kCloseOfRunning), 0))});
}

// Block protocol frames: the metadata link's header with version 17, the data socket's id as key.
constexpr uint32_t kBlockKey = 4242;

// A reply's code is the request's plus 0x1000, so 0x141 becomes 0x1141, and it carries the
// socket's id as key; a request carries key 0. The writer starts at header size, so the body lands
// directly behind the header. Offsets in the body builders below therefore count from the body's
// start, not the frame's.
Bytes BlockFrame(uint16_t code, bool reply, const Bytes& body) {
  WireWriter frame(udm::kHeaderSize);
  frame.U16(0, 17);
  frame.U16(2, reply ? static_cast<uint16_t>(code + 0x1000) : code);
  frame.U32(4, reply ? kBlockKey : 0);
  frame.Append(body);
  udm::FinishReply(frame);
  return frame.bytes();
}

Bytes OpenDone(int32_t error) {
  WireWriter body(8);
  body.I32(0, error);
  body.U32(4, 1);
  return BlockFrame(0x141, true, body.bytes());
}

// The data starts at body byte 16, behind the length at 12, and a length of 0 gives a reply
// without data, as refusals use. The bytes follow i * 7 modulo 256, so byte 37 holds 3 (259 -
// 256), which makes misplaced data visible.
Bytes ReadDone(int32_t error, uint32_t dataLength) {
  WireWriter body(16);
  body.I32(0, error);
  body.U32(12, dataLength);
  for (uint32_t i = 0; i < dataLength; ++i) body.U8(16 + i, static_cast<uint8_t>(i * 7));
  return BlockFrame(0x143, true, body.bytes());
}

Bytes WriteDone(int32_t error) {
  WireWriter body(4);
  body.I32(0, error);
  return BlockFrame(0x144, true, body.bytes());
}

// The bit bytes start at 4, behind a 16-bit byte count and two zero bytes. The frame is sent as a
// request, since the peer announces its blocks unasked.
Bytes Bitmap(const Bytes& bits) {
  WireWriter body(4);
  body.U16(0, static_cast<uint16_t>(bits.size()));
  body.Append(bits);
  return BlockFrame(0x145, false, body.bytes());
}

// The id follows 32 zero bytes. The receiver compares it with the one it expects, so the seeds use
// both the expected id and its successor.
Bytes ReverseConnect(uint32_t id) {
  WireWriter body(36);
  body.U32(32, id);
  return BlockFrame(0x31, false, body.bytes());
}

// Node protocol records, with their CRC trailer.
Bytes NodeRecord(uint32_t type, const Bytes& body) { return MakeCdsRecord(type, body.data(), body.size()); }

// A node sends its data bare, with neither a status nor a length field in the body; the amount
// follows from the record's size. The step of 5 sets the bytes apart from those of ReadDone.
Bytes NodeBlock(uint32_t length) {
  Bytes body(length);
  for (uint32_t i = 0; i < length; ++i) body[i] = static_cast<uint8_t>(i * 5);
  return NodeRecord(CDS_NOD2AGT_BLOCK_DATA, body);
}

// The first byte of a seed chooses the link and the work in flight, and the frames after it must
// suit that choice. An open reply comes before the data because a socket has to be open before its
// read or write can be answered.
void WriteBlockSeeds(const std::filesystem::path& folder) {
  using fuzz::block::InFlight;
  using fuzz::block::Link;
  auto setup = [](Link link, InFlight inFlight) { return Bytes{fuzz::block::SetupByte(link, inFlight)}; };
  // What remains of the read once its first piece is taken. A reply of this length completes the
  // read, while the 1000 bytes used below stop short of it.
  const uint32_t lastPiece = fuzz::block::kReadSize - fuzz::block::kFirstPieceLength;
  Write(folder, "storage_read_first_block",
        {setup(Link::kStorage, InFlight::kReadFirstPiece), OpenDone(0), ReadDone(0, 65536)});
  Write(folder, "storage_read_second_block",
        {setup(Link::kStorage, InFlight::kReadLastPiece), OpenDone(0), ReadDone(0, lastPiece)});
  Write(folder, "storage_read_ends_early",
        {setup(Link::kStorage, InFlight::kReadLastPiece), OpenDone(0), ReadDone(0, 1000)});
  Write(folder, "storage_read_refused",
        {setup(Link::kStorage, InFlight::kReadFirstPiece), OpenDone(0), ReadDone(-11, 0)});
  Write(folder, "storage_write", {setup(Link::kStorage, InFlight::kWrite), OpenDone(0), WriteDone(0)});
  Write(folder, "storage_open_refused", {setup(Link::kStorage, InFlight::kNone), OpenDone(-925)});
  // The bitmap byte 0xE0 has its top three bits set, and it arrives before the open reply.
  Write(folder, "peer_bitmap_then_read",
        {setup(Link::kPeer, InFlight::kReadLastPiece), Bitmap({0xE0}), OpenDone(0), ReadDone(0, lastPiece)});
  Write(folder, "peer_connects_back",
        {setup(Link::kAcceptedPeer, InFlight::kNone), ReverseConnect(fuzz::block::kExpectedReverseId),
         OpenDone(0)});
  Write(folder, "node_read_first_block",
        {setup(Link::kDataNode, InFlight::kReadFirstPiece), NodeRecord(CDS_NOD2AGT_ACK_OPEN, Bytes(4, 0)),
         NodeBlock(65536)});
  Write(folder, "node_read_second_block",
        {setup(Link::kDataNode, InFlight::kReadLastPiece), NodeRecord(CDS_NOD2AGT_ACK_OPEN, Bytes(4, 0)),
         NodeBlock(lastPiece)});
  Write(
      folder, "node_short_block",
      {setup(Link::kDataNode, InFlight::kReadLastPiece), NodeRecord(CDS_NOD2AGT_READY, {}), NodeBlock(1000)});
  // The four bytes are the little-endian form of -5.
  Write(folder, "node_error",
        {setup(Link::kDataNode, InFlight::kReadFirstPiece),
         NodeRecord(CDS_NOD2AGT_ERROR, {0xFB, 0xFF, 0xFF, 0xFF})});
  Write(folder, "unknown_peer_connects_back",
        {setup(Link::kAcceptedPeer, InFlight::kNone), ReverseConnect(fuzz::block::kExpectedReverseId + 1)});
}

// The whole frame is 436 bytes, header included, with a body of zeros.
Bytes PeerOpen() { return BlockFrame(0x141, false, Bytes(436 - udm::kHeaderSize, 0)); }

// The offset counts bytes from the start of the file. The rest of the 228-byte body stays zero.
Bytes PeerRead(uint64_t offset, uint32_t size) {
  WireWriter body(228);
  body.U64(0, offset);
  body.U32(8, size);
  return BlockFrame(0x143, false, body.bytes());
}

Bytes ReverseAnswer(int32_t result) {
  WireWriter body(16);
  body.I32(0, result);
  return BlockFrame(0x31, true, body.bytes());
}

// The first byte: 0 a peer that connected to the listener, 1 a reverse connection.
void WritePeerSeeds(const std::filesystem::path& folder) {
  // The first byte's lowest bit is what the target tests, and the frames begin right behind it.
  const Bytes accepted{0};
  const Bytes reverse{1};
  // With blocks of 65536 bytes the served file ends at 196708. The second read asks for a whole
  // block where 100 bytes are left, and the third starts 5 bytes into a block.
  Write(folder, "open_then_reads",
        {accepted, PeerOpen(), PeerRead(0, 65536), PeerRead(3 * 65536, 65536), PeerRead(2 * 65536 + 5, 100)});
  // Offset 589824 lies far behind the file's end at 196708.
  Write(folder, "read_past_the_file", {accepted, PeerOpen(), PeerRead(9 * 65536, 65536)});
  Write(folder, "read_without_open", {accepted, PeerRead(65536, 4096)});
  Write(folder, "unknown_record", {accepted, BlockFrame(0x144, false, Bytes(32, 0))});
  Write(folder, "reverse_accepted_then_read", {reverse, ReverseAnswer(0), PeerOpen(), PeerRead(0, 65536)});
  Write(folder, "reverse_refused", {reverse, ReverseAnswer(-22)});
}

// A directory record whose CRC trailer the target fills in (a zero trailer).
Bytes DirectoryRecord(uint32_t type, const Bytes& body) {
  Bytes record = NodeRecord(type, body);
  // MakeCdsRecord has put a real CRC into the last four bytes; it is cleared here, and the rest of
  // the record stays as built.
  std::fill(record.end() - 4, record.end(), 0);
  return record;
}

// The list header takes 16 bytes and a node 56, so three nodes make a body of 184 bytes. The count
// at 12 is taken from the vector and matches the nodes that follow.
Bytes NodeList(uint32_t fileNo, const std::vector<std::pair<uint32_t, uint32_t>>& kindsAndOrders) {
  WireWriter body(16);
  body.U32(0, fileNo);
  body.U16(12, static_cast<uint16_t>(kindsAndOrders.size()));
  for (const auto& [kind, order] : kindsAndOrders) {
    WireWriter node(56);
    node.U32(0, 0x0100007F);  // 127.0.0.1
    node.U16(4, 7600);
    node.U32(28, kind);
    node.U32(52, order);
    body.Append(node.bytes());
  }
  return DirectoryRecord(CDS_NDC2AGT_ACK_NODE_LIST, body.bytes());
}

void WriteDirectorySeeds(const std::filesystem::path& folder) {
  const Bytes agentId{0x21, 0, 0, 0};
  // The nodes are listed with orders 5, 9 and 1, so the list does not arrive sorted by them.
  Write(folder, "registered_then_nodes",
        {DirectoryRecord(CDS_NDC2AGT_ACK_AGENT_INFO, agentId), NodeList(5678, {{1, 5}, {17, 9}, {3, 1}})});
  // Built with NodeRecord, so this record keeps its computed CRC trailer.
  Write(folder, "registered_with_crc", {NodeRecord(CDS_NDC2AGT_ACK_AGENT_INFO_DRR, agentId)});
  Write(folder, "nodes_for_closing_and_unknown_files", {NodeList(5679, {{1, 1}}), NodeList(4, {{1, 1}})});
  Write(folder, "empty_node_list", {NodeList(5678, {})});
}

void WriteHandlerSeeds(const std::filesystem::path& folder) {
  using fuzz::block::Link;
  using fuzz::handler::Calls;
  auto setup = [](Link link, Calls calls) { return Bytes{fuzz::handler::SetupByte(link, calls)}; };
  // A read of 70000 bytes that starts at byte 100 of a block takes 65436 from that block and
  // leaves 4564 for the next. The storage and node seeds still send the first block whole, with
  // 65536 bytes.
  const uint32_t secondPiece = 70000 - (65536 - 100);
  const Bytes nodeOpened = NodeRecord(CDS_NOD2AGT_ACK_OPEN, Bytes(4, 0));
  Write(folder, "storage_read_across_blocks",
        {setup(Link::kStorage, Calls::kReadAcrossBlocks), OpenDone(0), ReadDone(0, 65536), ReadDone(0, secondPiece)});
  Write(folder, "storage_read_file_end", {setup(Link::kStorage, Calls::kReadFileEnd), OpenDone(0), ReadDone(0, 1000)});
  Write(folder, "storage_write", {setup(Link::kStorage, Calls::kWrite), OpenDone(0), WriteDone(0)});
  Write(folder, "storage_read_and_write",
        {setup(Link::kStorage, Calls::kReadAndWrite), OpenDone(0), ReadDone(0, 65536), ReadDone(0, secondPiece),
         WriteDone(0)});
  // The refusal is repeated five times so that a read sent again is refused again.
  Write(folder, "storage_read_refused_for_good",
        {setup(Link::kStorage, Calls::kReadFileEnd), OpenDone(0), ReadDone(-11, 0), ReadDone(-11, 0),
         ReadDone(-11, 0), ReadDone(-11, 0), ReadDone(-11, 0)});
  Write(folder, "storage_open_refused", {setup(Link::kStorage, Calls::kReadAcrossBlocks), OpenDone(-925)});
  Write(folder, "peer_socket_for_a_served_file",
        {setup(Link::kPeer, Calls::kReadAcrossBlocks), Bitmap({0xE0}), OpenDone(0), ReadDone(0, 65536)});
  Write(folder, "node_read_across_blocks",
        {setup(Link::kDataNode, Calls::kReadAcrossBlocks), nodeOpened, NodeBlock(65536), NodeBlock(secondPiece)});
  Write(folder, "node_short_block", {setup(Link::kDataNode, Calls::kReadFileEnd), nodeOpened, NodeBlock(10)});
  Write(folder, "node_error",
        {setup(Link::kDataNode, Calls::kReadAcrossBlocks), NodeRecord(CDS_NOD2AGT_ERROR, {0xFB, 0xFF, 0xFF, 0xFF})});
}

// Copies the record's memory as it stands, so it suits plain wire structures without pointers.
// Callers start from zeroed records, which keeps unset fields at zero and the seeds the same from
// run to run.
template <typename Record>
Bytes BytesOf(const Record& record) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  return Bytes(bytes, bytes + sizeof record);
}

// A request as the client API library sends it, with an empty snack (the target puts the
// session's in) and no valid signature.
template <typename Request>
Request ApiRequest(uint16_t code, uint32_t callbackid) {
  // The length given to the header counts just what follows the common API_PKT part. A caller that
  // appends data must add its size to attrlen, as the write request below does.
  Request request{};
  request.head.SetRequest(code, callbackid, sizeof request - sizeof(API_PKT));
  PutText(request.auth.auth, "0123456789abcdef0123456789abcdef");
  return request;
}

// The first byte: 0 the negotiated command server, 1 the one never negotiated.
void WriteCommandSeeds(const std::filesystem::path& folder) {
  const Bytes negotiated{0};
  const Bytes fresh{1};
  auto listing = ApiRequest<API_PKT_FILSEL_REQ>(API_FILSEL_REQ, 11);
  listing.p_no = 1;
  listing.limit = 115;
  auto insert = ApiRequest<API_PKT_FILINS_REQ>(API_FILINS_REQ, 12);
  insert.p_no = 1;
  PutWideText(insert.name, u"report.txt");
  insert.type = 2;
  // Copied once insert is complete, so the two requests differ in the name alone; the colon makes
  // it invalid.
  auto badName = insert;
  PutWideText(badName.name, u"a:b");
  auto open = ApiRequest<API_PKT_FILOPN_REQ>(API_FILOPN_REQ, 13);
  open.usr_fileno = 7;
  open.file_size = 100;
  auto read = ApiRequest<API_PKT_FILRED_REQ>(API_FILRED_REQ, 14);
  read.usr_fileno = 7;
  read.block_size = 4096;
  const Bytes data(16, 0x5A);
  auto write = ApiRequest<API_PKT_FILWRI_REQ>(API_FILWRI_REQ, 15);
  // The header must announce the 16 data bytes before the record is copied into writeBytes; a
  // later change would not reach the copy.
  write.head.attrlen += static_cast<uint32_t>(data.size());
  write.usr_fileno = 7;
  write.block_size = static_cast<uint32_t>(data.size());
  Bytes writeBytes = BytesOf(write);
  writeBytes.insert(writeBytes.end(), data.begin(), data.end());
  auto logout = ApiRequest<API_PKT_LOGOUT_REQ>(API_LOGOUT_REQ, 16);
  PutText(logout.ticket, "TK-other");
  auto recoverPath = ApiRequest<API_PKT_MAKPTH_REQ>(API_MAKPTH_REQ, 17);
  PutWideText(recoverPath.recover_path, u"/Sync/old");
  auto used = ApiRequest<API_PKT_FSUSED_REQ>(API_FSUSED_REQ, 18);
  auto negotiation = ApiRequest<API_PKT_NEGOTI_REQ>(API_NEGOTI_REQ, 19);
  PutText(negotiation.auth.snack, "c25hY2s=");
  PutText(negotiation.ticket, "TK-fuzz");
  PutText(negotiation.server_info, "127.0.0.1|1|127.0.0.1|2");
  auto updateSize = ApiRequest<API_PKT_UPDATESIZE_REQ>(kApiUpdateSizeCode, 20);
  updateSize.usr_fileno = 7;
  updateSize.size = 4242;
  // Half a request whose header still announces the full length. It stands last in its seed, since
  // bytes behind it would be taken as its missing part.
  Bytes truncated = BytesOf(listing);
  truncated.resize(truncated.size() / 2);

  Write(folder, "listing_and_insert", {negotiated, BytesOf(listing), BytesOf(insert)});
  Write(folder, "insert_with_invalid_name", {negotiated, BytesOf(badName)});
  Write(folder, "file_calls_unsigned", {negotiated, BytesOf(open), BytesOf(read), writeBytes});
  Write(folder, "logout_other_ticket_and_more", {negotiated, BytesOf(logout), BytesOf(recoverPath), BytesOf(used)});
  Write(folder, "update_size", {negotiated, BytesOf(updateSize)});
  Write(folder, "negotiated_already", {negotiated, BytesOf(negotiation)});
  Write(folder, "request_cut_short", {negotiated, BytesOf(used), truncated});
  Write(folder, "negotiation_with_foreign_snack", {fresh, BytesOf(negotiation)});
  Write(folder, "requests_before_negotiation", {fresh, BytesOf(listing), BytesOf(open)});
}

// An API reply whose callbackid 0 the target replaces by the call's number.
template <typename Reply>
Bytes ApiReply(uint16_t requestCode, Reply reply, const Bytes& tail = {}) {
  // The frame length is computed from the bytes really sent, tail included. A reply whose count or
  // data_size claims too much is thus still a well-framed message, and the false claim reaches the
  // code that reads the fields. The reply is a copy, so the caller's record keeps its blank
  // header.
  reply.head.SetReply(static_cast<uint16_t>(requestCode - kApiReplyOffset), 0,
                      static_cast<uint32_t>(sizeof reply - sizeof(API_PKT) + tail.size()));
  Bytes bytes = BytesOf(reply);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// The first byte picks the call, in the order of the target's table.
void WriteApiSeeds(const std::filesystem::path& folder) {
  // The values are positions in the target's call table, with jumps to 8, 12 and 16 for calls that
  // have no seed here. A change of that table's order has to be repeated in this list.
  enum : uint8_t { kLogin, kSelect, kInsert, kOpen, kRead = 8, kBinSelect = 12, kUsed = 16 };
  API_PKT_NEGOTI_RES login{};
  login.p_no = 1;
  API_PKT_SELECT_RES page{};
  page.count = 2;
  page.more = 1;
  UDM_FILEINFO_ITEM_NEW item{};
  item.type = 2;
  item.usr_fileno = 7;
  PutWideText(item.name, u"report.txt");
  // The same entry twice, to match the page's count of 2.
  const Bytes items = [&] {
    Bytes both = BytesOf(item);
    const Bytes second = BytesOf(item);
    both.insert(both.end(), second.begin(), second.end());
    return both;
  }();
  // Claims 1000 entries while the same two are sent.
  API_PKT_SELECT_RES overclaimed = page;
  overclaimed.count = 1000;
  API_PKT_FILINS_RES inserted{};
  inserted.item = item;
  API_PKT_FILRED_RES read{};
  read.data_size = 1000;
  API_PKT_FILRED_RES readOverclaimed{};
  // Claims 70000 bytes while the seed carries 10.
  readOverclaimed.data_size = 70000;
  API_PKT_FSUSED_RES used{};
  used.used_size = 1000;
  used.capa_size = 1 << 30;
  // The notice answers no call, so its header is set directly instead of through ApiReply, and the
  // record is written as it stands.
  API_PKT_STOP_NOTICE stop{};
  stop.head.SetReply(kApiStopNotice, 0, 1);
  // A refusal is the bare result record, shorter than the reply of a successful call.
  API_PKT_RES refused{};
  refused.ret = -930;

  Write(folder, "login", {{kLogin}, ApiReply(API_NEGOTI_REQ, login)});
  Write(folder, "listing_page", {{kSelect}, ApiReply(API_FILSEL_REQ, page, items)});
  Write(folder, "listing_claims_more_than_it_carries", {{kSelect}, ApiReply(API_FILSEL_REQ, overclaimed, items)});
  Write(folder, "bin_listing_empty", {{kBinSelect}, ApiReply(API_RCLSEL_REQ, API_PKT_SELECT_RES{})});
  Write(folder, "insert", {{kInsert}, ApiReply(API_FILINS_REQ, inserted)});
  Write(folder, "read", {{kRead}, ApiReply(API_FILRED_REQ, read, Bytes(1000, 0x33))});
  Write(folder, "read_claims_more_than_it_carries", {{kRead}, ApiReply(API_FILRED_REQ, readOverclaimed, Bytes(10))});
  Write(folder, "used_capacity", {{kUsed}, ApiReply(API_FSUSED_REQ, used)});
  Write(folder, "refused", {{kOpen}, ApiReply(API_FILOPN_REQ, refused)});
  Write(folder, "stop_notice", {{kOpen}, BytesOf(stop)});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path corpus = argv[1];
  // The folder names tie the seeds to their targets, so renaming a target means renaming its
  // folder here.
  WriteMetadataSeeds(corpus / "metadata_replies");
  WriteFileOpenSeeds(corpus / "fileopen_replies");
  WriteBlockSeeds(corpus / "block_replies");
  WritePeerSeeds(corpus / "peer_requests");
  WriteDirectorySeeds(corpus / "cds_directory_replies");
  WriteHandlerSeeds(corpus / "handler_replies");
  WriteCommandSeeds(corpus / "command_requests");
  WriteApiSeeds(corpus / "api_replies");
  return 0;
}
