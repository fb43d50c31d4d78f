/*
 * Converts between QVariant trees and libplist node trees with two recursions, toVariant() for
 * reading and toNode() for writing. Reading parses the bytes into a root node, copies its content
 * out and frees it; writing builds a complete node tree before it is serialized. A value that
 * cannot be converted yields an invalid QVariant or a null Node, which each level passes up, so
 * callers get the whole document or nothing. No state is kept between calls.
 */
#include "Plist.h"

#include <plist/plist.h>

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QTimeZone>
#include <cstdlib>
#include <limits>
#include <memory>

#include "VariantNumber.h"

namespace kc::Plist {
namespace {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 kReferenceDateMsecs = 978307200000LL;

// plist_free() releases a node with all its children, so a Node may own only a tree's root or a
// node not yet attached to a parent.
struct NodeDeleter {
  void operator()(plist_t node) const { plist_free(node); }
};
using Node = std::unique_ptr<std::remove_pointer_t<plist_t>, NodeDeleter>;

struct MallocDeleter {
  void operator()(char* bytes) const { std::free(bytes); }
};

QVariant toVariant(plist_t node);

// The key is a copy that must be freed, while the value still belongs to the dictionary. A null
// key marks the end. The iterator is a bare allocation, hence the free on both ways out.
QVariant dictToVariant(plist_t node) {
  QVariantMap map;
  plist_dict_iter iter = nullptr;
  plist_dict_new_iter(node, &iter);
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(node, iter, &key, &value);
    if (!key) break;
    const std::unique_ptr<char, MallocDeleter> ownedKey(key);
    QVariant converted = toVariant(value);
    if (!converted.isValid()) {
      std::free(iter);
      return {};
    }
    map.insert(QString::fromUtf8(key), converted);
  }
  std::free(iter);
  return map;
}

QVariant toVariant(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return value != 0;
    }
    case PLIST_UINT: {
      uint64_t value = 0;
      plist_get_uint_val(node, &value);
      // Brings back the sign of what toNode() stored: -7 is held as 2^64 - 7 and becomes -7 again.
      return static_cast<qlonglong>(value);
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return value;
    }
    case PLIST_STRING: {
      char* value = nullptr;
      plist_get_string_val(node, &value);
      const std::unique_ptr<char, MallocDeleter> owned(value);
      return QString::fromUtf8(value ? value : "");
    }
    case PLIST_DATA: {
      uint64_t length = 0;
      // The pointer refers to memory inside the node, so the bytes are copied before the tree is
      // freed; the explicit length keeps zero bytes.
      const char* bytes = plist_get_data_ptr(node, &length);
      return QByteArray(bytes, static_cast<qsizetype>(length));
    }
    case PLIST_DATE: {
      int32_t seconds = 0;
      int32_t microseconds = 0;
      plist_get_date_val(node, &seconds, &microseconds);
      // The library cuts the stored seconds toward zero and gives the fraction without its sign,
      // so before the reference date the fraction counts backwards (in the one second just
      // before it the sign is lost). Its microseconds carry the error of a double, hence
      // rounded to the millisecond.
      const qint64 fraction = (qint64(microseconds) + 500) / 1000;
      // Example: a stored -1.001 s arrives as -1 second and about 1000 microseconds; the fraction
      // is 1, and -1000 - 1 gives -1001.
      const qint64 msecs = qint64(seconds) * 1000 + (seconds < 0 ? -fraction : fraction);
      return QDateTime::fromMSecsSinceEpoch(kReferenceDateMsecs + msecs, Qt::UTC);
    }
    case PLIST_ARRAY: {
      QVariantList list;
      const uint32_t size = plist_array_get_size(node);
      for (uint32_t i = 0; i < size; ++i) {
        QVariant item = toVariant(plist_array_get_item(node, i));
        if (!item.isValid()) return {};
        list.append(item);
      }
      return list;
    }
    case PLIST_DICT:
      return dictToVariant(node);
    case PLIST_UID: {
      uint64_t value = 0;
      plist_get_uid_val(node, &value);
      return QVariantMap{{QStringLiteral("CF$UID"), static_cast<qlonglong>(value)}};
    }
    default:
      return {};
  }
}

Node toNode(const QVariant& value);

Node dateNode(const QDateTime& date) {
  if (!date.isValid()) return nullptr;
  const qint64 msecs = date.toMSecsSinceEpoch() - kReferenceDateMsecs;
  // Whole seconds rounded down, so that the microseconds stay in [0, 1000000).
  qint64 seconds = msecs / 1000;
  qint64 remainder = msecs % 1000;
  // C++ division cuts toward zero, so -1001 ms first gives -1 and -1; the correction makes it -2
  // seconds and 999 ms, the same instant.
  if (remainder < 0) {
    seconds -= 1;
    remainder += 1000;
  }
  // Checked before the casts below, which would otherwise wrap to an unrelated date. The null node
  // makes the whole write fail.
  if (seconds < std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max())
    return nullptr;
  return Node(plist_new_date(static_cast<int32_t>(seconds), static_cast<int32_t>(remainder * 1000)));
}

Node arrayNode(const QVariantList& list) {
  Node array(plist_new_array());
  for (const QVariant& item : list) {
    Node child = toNode(item);
    if (!child) return nullptr;
    // The array takes ownership of the child, hence release(); keeping it in `child` too would
    // free it twice. When a later item fails, freeing the array also frees the children already
    // appended.
    plist_array_append_item(array.get(), child.release());
  }
  return array;
}

// A template because QVariantMap and QVariantHash have no common base, but their iterators offer
// the same key() and value().
template <typename Map>
Node dictNode(const Map& map) {
  Node dict(plist_new_dict());
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    Node child = toNode(it.value());
    if (!child) return nullptr;
    plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), child.release());
  }
  return dict;
}

Node toNode(const QVariant& value) {
  // Stored as the 64-bit two's complement, which both formats read back as signed.
  if (isInteger(value)) return Node(plist_new_uint(static_cast<uint64_t>(value.toLongLong())));
  switch (value.typeId()) {
    case QMetaType::Bool:
      return Node(plist_new_bool(value.toBool() ? 1 : 0));
    case QMetaType::Double:
    case QMetaType::Float:
      return Node(plist_new_real(value.toDouble()));
    case QMetaType::QString:
      return Node(plist_new_string(value.toString().toUtf8().constData()));
    case QMetaType::QByteArray: {
      const QByteArray bytes = value.toByteArray();
      return Node(plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size())));
    }
    case QMetaType::QDateTime:
      return dateNode(value.toDateTime());
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
      return arrayNode(value.toList());
    case QMetaType::QVariantMap:
      return dictNode(value.toMap());
    case QMetaType::QVariantHash:
      return dictNode(value.toHash());
    default:
      return nullptr;
  }
}

}  // namespace

QVariant fromData(const QByteArray& bytes) {
  // The library takes a 32-bit length, so a larger array would be cut by the cast below.
  if (bytes.isEmpty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return {};
  plist_t root = nullptr;
  plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
  // Failure is recognised by the root that stayed null; the parser's return code is not consulted.
  if (!root) return {};
  const Node owned(root);
  return toVariant(root);
}

// A file that cannot be opened and one that holds no property list give the same invalid result.
QVariant readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return fromData(file.readAll());
}

QByteArray toData(const QVariant& value, Format format) {
  const Node root = toNode(value);
  if (!root) return {};
  char* bytes = nullptr;
  uint32_t length = 0;
  if (format == Format::Xml)
    plist_to_xml(root.get(), &bytes, &length);
  else
    plist_to_bin(root.get(), &bytes, &length);
  const std::unique_ptr<char, MallocDeleter> owned(bytes);
  return bytes ? QByteArray(bytes, static_cast<qsizetype>(length)) : QByteArray();
}

bool writeFile(const QString& path, const QVariant& value, Format format) {
  // Converted before the file is opened, so a value that cannot be stored leaves an existing
  // target untouched.
  const QByteArray bytes = toData(value, format);
  if (bytes.isEmpty()) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // The result needs no check here: QSaveFile remembers a failed write, and commit() then returns
  // false and leaves the target as it was.
  file.write(bytes);
  return file.commit();
}

}  // namespace kc::Plist
