// The ini files of Firefox and Thunderbird (profiles.ini, installs.ini, application.ini):
// "[section]" lines and "key=value" lines, nothing quoted or escaped.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace kc::MozillaIni {

struct Section {
  QString name;
  QList<QPair<QString, QString>> values;

  // The first value of the key; null when the section has none.
  QString value(const QString& key) const;
};

// The sections in file order; empty when the file cannot be read.
QList<Section> read(const QString& path);

// The key's value in the first section of that name; null when absent.
QString value(const QString& path, const QString& section, const QString& key);

}  // namespace kc::MozillaIni
