/*
 * Turns one request frame into its reply. Handle drops frames whose header, version or size is
 * wrong, Dispatch reads the fields of the request code, has Verify check token and signature, and
 * only then calls the account model. Replies are built with the codec's StartReply and closed
 * through Finish. The kShapes table ties the steps together: it gives the smallest body Handle
 * lets through, which keeps the fixed-offset reads inside the frame, and the length of a refusal.
 */
#include "UdmHandler.h"

#include <cctype>

#include "Tokens.h"
#include "UdmCodec.h"
#include "Utf.h"

namespace fakecloud {
namespace {

using namespace udm;

// Body length of each request the server takes, and of its normal reply.
struct Shape {
  uint16_t code;
  uint32_t requestBody;
  uint32_t replyBody;
};

// Request lengths reach the end of the last field Dispatch reads: kInsert reads its type at +744,
// and 744 + 4 - 16 = 732. Its reply is the 4-byte result plus a 568-byte stored entry, 572. For
// the two listings the reply length is that of an empty page.
constexpr Shape kShapes[] = {
    {kSelect, 736, 12},    {kInsert, 732, 572},      {kDelete, 208, 12},    {kUpdate, 748, 12},
    {kNegotiate, 300, 52}, {kUsedCapacity, 201, 20}, {kRefresh, 300, 8},    {kTicketUpdate, 308, 4},
    {kModifyTime, 212, 4}, {kDestroy, 208, 12},      {kBinSelect, 216, 12}, {kBinDelete, 208, 12},
    {kBinEmpty, 200, 4},   {kBinRecover, 216, 572},  {kMakePath, 720, 12},  {kDeleteToBin, 728, 1096},
};

const Shape* ShapeOf(uint16_t code) {
  for (const Shape& shape : kShapes)
    if (shape.code == code) return &shape;
  return nullptr;
}

std::string Num(uint64_t value) { return std::to_string(value); }
// "%d" of a 32-bit field.
std::string Int(uint32_t value) { return std::to_string(static_cast<int32_t>(value)); }

std::vector<uint8_t> Finish(WireWriter reply) {
  FinishReply(reply);
  return std::move(reply.bytes());
}

// The normal body is 12 bytes: the result and the file number. A failure keeps that length with
// the number zero.
std::vector<uint8_t> FileNoReply(uint16_t code, uint32_t key, const ModelResult& done) {
  if (done.code != result::kOk) return UdmHandler::BareReply(code, key, done.code);
  WireWriter reply = StartReply(code, key, 0);
  reply.U64(20, done.entry.fileNo);
  return Finish(std::move(reply));
}

std::vector<uint8_t> EntryReply(uint16_t code, uint32_t key, const ModelResult& done) {
  // A taken name still shows the entry that holds it.
  if (done.code != result::kOk && done.code != result::kNameExists)
    return UdmHandler::BareReply(code, key, done.code);
  WireWriter reply = StartReply(code, key, done.code);
  PutStoredEntry(reply, 20, done.entry);
  return Finish(std::move(reply));
}

// A listing page of the items from first on: at most page entries, and no more than the
// 16-bit body length holds.
template <typename Item, typename Append>
std::vector<uint8_t> PageReply(uint16_t code, uint32_t key, const std::vector<Item>& items, std::size_t first,
                               std::size_t page, Append append) {
  WireWriter entries;
  std::size_t count = 0;
  for (std::size_t i = first; i < items.size() && count < page; ++i, ++count) {
    // Built apart so that its size is known before it joins the page.
    WireWriter one;
    append(one, items[i]);
    // The 16 bytes are the result, the count, the more flag and the reserved word, which share the
    // body with the entries.
    if (16 + entries.size() + one.size() > kMaxBody) break;
    entries.Append(one.bytes());
  }
  WireWriter reply = StartReply(code, key, 0);
  reply.I32(20, static_cast<int32_t>(count));
  // Also set when the size limit ended the page early, because count then leaves out the entry
  // that did not fit. With 250 items, first 100 and a page of 100, 200 < 250 gives 1.
  reply.I32(24, first + count < items.size() ? 1 : 0);
  // An empty page ends after the more flag; a filled one has a reserved word before its entries.
  if (count > 0) {
    reply.U32(28, 0);
    reply.Append(entries.bytes());
  }
  return Finish(std::move(reply));
}

}  // namespace

std::vector<uint8_t> UdmHandler::BareReply(uint16_t requestCode, uint32_t key, int32_t ret) {
  WireWriter reply = StartReply(requestCode, key, ret);
  const Shape* shape = ShapeOf(requestCode);
  // Pads with zeros from the 20 bytes of StartReply; a code without a row in the table gets the
  // result alone.
  reply.bytes().resize(kHeaderSize + (shape ? shape->replyBody : 4), 0);
  return Finish(std::move(reply));
}

// Callers test the return value as a condition, so kOk has to stay zero. The fields string must
// join the request's values in the order the client signed them, without separators.
int UdmHandler::Verify(const WireReader& request, const std::string& fields) const {
  std::string snackText = SnackOf(request);
  std::optional<Snack> snack = DecodeSnack(snackText);
  if (!snack || snack->code != model_.AccountCode()) return kBadSnack;
  std::string expected = SignatureOf(snackText, snack->code, fields);
  std::string given = AuthOf(request);
  // Comparing the lengths first keeps the index below within both strings.
  if (given.size() != expected.size()) return kBadSignature;
  for (std::size_t i = 0; i < given.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(given[i])) != expected[i]) return kBadSignature;
  return result::kOk;
}

UdmOutcome UdmHandler::Handle(const std::vector<uint8_t>& frame) {
  if (frame.size() < kHeaderSize) return {};
  Header header = ReadHeader(frame.data());
  const Shape* shape = ShapeOf(header.code);
  // Only the recover-path request may carry the old version.
  bool versionOk = header.version == kVersion || (header.code == kMakePath && header.version == kOldVersion);
  if (header.check != header.ExpectedCheck() || !versionOk) return {};
  WireReader request(frame);
  if (header.code == kStatistics) return {};
  // This is a lower bound, so longer bodies pass. A kDelete frame needs 16 + 208 = 224 bytes,
  // which just covers its file number at +216.
  if (!shape || frame.size() - kHeaderSize < shape->requestBody) return {};
  std::vector<uint8_t> reply = Dispatch(header.code, request, header.key);
  // Read back from the finished reply, so the recorded result is the one the client sees; it has
  // to happen before the reply is moved out.
  int ret = WireReader(reply).I32(16);
  return {std::move(reply), ret};
}

std::vector<uint8_t> UdmHandler::Dispatch(uint16_t code, const WireReader& request, uint32_t key) {
  auto refuse = [&](int ret) { return BareReply(code, key, ret); };
  switch (code) {
    case kNegotiate: {
      std::string ticket = request.Text(216, 100);
      // The signature comes before the ticket lookup, so a stale ticket with a wrong signature is
      // reported as kBadSignature.
      if (int ret = Verify(request, ticket)) return refuse(ret);
      if (!model_.IsTicketValid(ticket)) return refuse(result::kTicketExpired);
      WireWriter reply = StartReply(code, key, 0);
      reply.U64(20, model_.RootFolder());
      // Extends the 28-byte frame to the full 52-byte body; what follows the root folder stays
      // zero.
      reply.bytes().resize(kHeaderSize + 52, 0);
      return Finish(std::move(reply));
    }
    case kSelect:
      return Select(request, key);
    case kBinSelect:
      return BinSelect(request, key);
    case kInsert: {
      uint64_t parent = request.U64(216);
      std::u16string name = request.Wide(224, kWideUnits);
      uint32_t type = request.U32(744);
      // The parent is signed as an unsigned number but the type as "%d", so a type of 0x80000000
      // would be signed as -2147483648.
      if (int ret = Verify(request, Num(parent) + ToUtf8(name) + Int(type))) return refuse(ret);
      return EntryReply(code, key, model_.Insert(parent, name, type));
    }
    case kDelete: {
      uint64_t fileNo = request.U64(216);
      if (int ret = Verify(request, Num(fileNo))) return refuse(ret);
      // This request carries no path, so the model's current one is recorded; it must be looked up
      // before the entry moves.
      BinResult done = model_.MoveToBin(fileNo, model_.PathOf(fileNo));
      return FileNoReply(code, key, {done.code, done.entry.entry});
    }
    case kUpdate: {
      bool move = request.U8(217) != 0;
      bool rename = request.U8(218) != 0;
      uint64_t fileNo = request.U64(220);
      uint64_t parent = request.U64(228);
      std::u16string name = request.Wide(244, kWideUnits);
      // Only the values whose flag is set are signed: a pure rename signs the file number and the
      // name, and leaves the parent out.
      std::string fields = Num(fileNo) + (move ? Num(parent) : "") + (rename ? ToUtf8(name) : "");
      if (int ret = Verify(request, fields)) return refuse(ret);
      // Starting from the current entry lets an update with neither flag set still answer with the
      // file number.
      ModelResult done{result::kOk, model_.Find(fileNo).value_or(Entry{})};
      if (!model_.Find(fileNo)) done.code = result::kNotFound;
      // The move runs first, and the rename only if it succeeded; the reply carries the code of
      // the last step that ran.
      if (done.code == result::kOk && move) done = model_.Move(fileNo, parent);
      if (done.code == result::kOk && rename) done = model_.Rename(fileNo, name);
      return FileNoReply(code, key, done);
    }
    case kUsedCapacity: {
      // No fields are signed, yet the signature still covers the token and the account code.
      if (int ret = Verify(request, "")) return refuse(ret);
      WireWriter reply = StartReply(code, key, 0);
      reply.U64(20, model_.UsedBytes());
      reply.U64(28, model_.CapacityBytes());
      return Finish(std::move(reply));
    }
    case kRefresh: {
      // The refresh carries the token but no signature.
      std::optional<Snack> snack = DecodeSnack(SnackOf(request));
      if (!snack || snack->code != model_.AccountCode()) return refuse(kBadSnack);
      WireWriter reply = StartReply(code, key, 0);
      reply.U32(20, refreshTime_);
      return Finish(std::move(reply));
    }
    case kTicketUpdate: {
      std::string ticket = request.Text(216, 100);
      // The ticket matters here only as signed text; unlike kNegotiate, this case does not look it
      // up in the model.
      if (int ret = Verify(request, ticket)) return refuse(ret);
      return BareReply(code, key, result::kOk);
    }
    case kModifyTime: {
      uint64_t fileNo = request.U64(216);
      uint32_t time = request.U32(224);
      if (int ret = Verify(request, Num(fileNo) + Int(time))) return refuse(ret);
      return BareReply(code, key, model_.SetModifyTime(fileNo, time));
    }
    case kDestroy:
    case kBinDelete: {
      uint64_t fileNo = request.U64(216);
      if (int ret = Verify(request, Num(fileNo))) return refuse(ret);
      // Both requests share one layout and differ only in the model call.
      return FileNoReply(code, key,
                         code == kDestroy ? model_.Destroy(fileNo) : model_.DestroyFromBin(fileNo));
    }
    case kBinEmpty: {
      if (int ret = Verify(request, "")) return refuse(ret);
      model_.EmptyBin();
      return BareReply(code, key, result::kOk);
    }
    case kBinRecover: {
      uint64_t fileNo = request.U64(216);
      uint64_t parent = request.U64(224);
      if (int ret = Verify(request, Num(fileNo) + Num(parent))) return refuse(ret);
      ModelResult done = model_.Recover(fileNo, parent);
      // EntryReply would show the entry behind a taken name; here every failure gets the
      // zero-filled refusal instead.
      return done.code == result::kOk ? EntryReply(code, key, done) : refuse(done.code);
    }
    case kMakePath: {
      std::u16string path = request.Wide(216, kWideUnits);
      if (int ret = Verify(request, ToUtf8(path))) return refuse(ret);
      return FileNoReply(code, key, model_.MakePath(path));
    }
    case kDeleteToBin: {
      uint64_t fileNo = request.U64(216);
      std::u16string path = request.Wide(224, kWideUnits);
      if (int ret = Verify(request, Num(fileNo) + ToUtf8(path))) return refuse(ret);
      // Unlike kDelete, the client names the path to record, and the answer is the whole bin
      // record: 4 + 1092 = 1096 bytes.
      BinResult done = model_.MoveToBin(fileNo, path);
      if (done.code != result::kOk) return refuse(done.code);
      WireWriter reply = StartReply(code, key, 0);
      PutStoredBinEntry(reply, 20, done.entry);
      return Finish(std::move(reply));
    }
    default:
      // Handle drops codes that have no row in kShapes, so this answers a code that has a row but
      // no case above.
      return refuse(-100);
  }
}

std::vector<uint8_t> UdmHandler::Select(const WireReader& request, uint32_t key) {
  bool hasNext = request.U8(216) != 0;
  uint64_t folder = request.U64(220);
  uint32_t limit = request.U32(228);
  std::u16string after = hasNext ? request.Wide(232, kWideUnits) : std::u16string();
  // The name to continue after is not part of the signed fields.
  if (int ret = Verify(request, Num(folder) + Num(limit))) return BareReply(kSelect, key, ret);
  std::optional<Entry> parent = model_.Find(folder);
  if (!parent || !parent->IsFolder()) return BareReply(kSelect, key, result::kNotFound);

  std::vector<Entry> children = model_.Children(folder);
  std::size_t first = 0;
  if (!after.empty())
    while (first < children.size() && children[first].name <= after) ++first;
  return PageReply(kSelect, key, children, first, limit ? limit : static_cast<std::size_t>(pageSize_),
                   AppendPackedEntry);
}

std::vector<uint8_t> UdmHandler::BinSelect(const WireReader& request, uint32_t key) {
  bool hasNext = request.U8(216) != 0;
  uint32_t limit = request.U32(220);
  uint64_t after = request.U64(224);
  // The file number is signed even when the flag says it is not used.
  if (int ret = Verify(request, Num(limit) + Num(after))) return BareReply(kBinSelect, key, ret);

  std::vector<BinEntry> bin = model_.Bin();
  std::size_t first = 0;
  if (hasNext)
    while (first < bin.size() && bin[first].entry.fileNo <= after) ++first;
  return PageReply(kBinSelect, key, bin, first, limit ? limit : static_cast<std::size_t>(pageSize_),
                   AppendPackedBinEntry);
}

}  // namespace fakecloud
