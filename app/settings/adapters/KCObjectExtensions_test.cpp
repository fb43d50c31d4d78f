#include "adapters/KCObjectExtensions.h"

#include <gtest/gtest.h>

#include <QDateTime>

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

}  // namespace
}  // namespace kc::KCExtensions
