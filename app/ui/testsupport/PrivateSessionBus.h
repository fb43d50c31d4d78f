// A D-Bus bus of the test's own: a dbus-daemon started with a configuration that activates no
// service, so that only what the test registers is on it, whatever the machine has installed.
// Connect to it with connect(name); the daemon ends with the object.
//
// Thread safety: one thread.
#pragma once

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QFile>
#include <QProcess>

#include "TestEnvironment.h"

namespace kc::testing {

class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    const QString folder = QString::fromStdString(folder_.str());
    QFile config(folder + "/bus.conf");
    EXPECT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" +
                 folder.toUtf8() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    config.close();
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.start("dbus-daemon", {"--config-file=" + config.fileName(), "--nofork", "--print-address"});
    // The daemon prints its address once it listens.
    while (daemon_.state() != QProcess::NotRunning && !daemon_.canReadLine()) daemon_.waitForReadyRead(-1);
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    EXPECT_FALSE(address_.isEmpty()) << "dbus-daemon did not start";
  }
  ~PrivateSessionBus() {
    for (const QString& name : connections_) QDBusConnection::disconnectFromBus(name);
    daemon_.terminate();
    daemon_.waitForFinished(-1);
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  QString address() const { return address_; }
  // A connection of its own to this bus, under a name unique in the process.
  QDBusConnection connect(const QString& name) {
    connections_ << name;
    return QDBusConnection::connectToBus(address_, name);
  }

 private:
  TempDir folder_;
  QProcess daemon_;
  QString address_;
  QStringList connections_;
};

}  // namespace kc::testing
