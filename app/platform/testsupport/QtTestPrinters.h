// Readable Qt values in GoogleTest failure messages. Include it in every test file of a test
// program that compares Qt values, so that all of them print the same way.
//
// Thread safety: stateless functions, callable from any thread.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QString>
#include <QVariant>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
  *out << "QByteArray(" << bytes.size() << " bytes: " << bytes.toHex().toStdString() << ')';
}

inline void PrintTo(const QDateTime& date, std::ostream* out) {
  *out << (date.isValid() ? date.toUTC().toString(Qt::ISODateWithMs).toStdString()
                          : std::string("invalid date"));
}

inline void PrintTo(const QVariant& value, std::ostream* out) {
  if (!value.isValid()) {
    *out << "QVariant()";
    return;
  }
  const QJsonDocument json = QJsonDocument::fromVariant(value);
  *out << "QVariant<" << value.typeName() << ">("
       << (json.isNull() ? value.toString().toStdString() : json.toJson(QJsonDocument::Compact).toStdString())
       << ')';
}
