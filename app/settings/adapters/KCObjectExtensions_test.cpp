#include "adapters/KCObjectExtensions.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <thread>

namespace kc::KCExtensions {
namespace {

TEST(KCObjectExtensions, JsonKindsAreRecognisedWithoutLookingInside) {
  for (const QVariant& value :
       {QVariant("text"), QVariant(3), QVariant(2.5), QVariant(true), QVariant::fromValue(nullptr),
        QVariant(QVariantList{QDateTime()}), QVariant(QVariantMap{{"k", QByteArray("x")}})})
    EXPECT_TRUE(isJSONObject(value)) << value.typeName();
  for (const QVariant& value :
       {QVariant(), QVariant(QByteArray("x")), QVariant(QDateTime::currentDateTime())})
    EXPECT_FALSE(isJSONObject(value)) << (value.isValid() ? value.typeName() : "invalid");
}

TEST(KCObjectExtensions, TheBlockRunsAtOnceOnTheCallingThread) {
  std::thread::id ranOn;
  std::thread worker([&] { invokeOnMainThreadUsingBlock([&] { ranOn = std::this_thread::get_id(); }); });
  const std::thread::id workerId = worker.get_id();
  worker.join();
  EXPECT_EQ(ranOn, workerId);
}

}  // namespace
}  // namespace kc::KCExtensions
