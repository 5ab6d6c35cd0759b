// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/ui/external_api_xml.h"
#include "flash/ui/flash_player.h"

#include <QEvent>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace sc {
namespace {

// Tests the XML form in which values and function calls pass between the player and its host, and
// the rule for which mouse events reach the movie. JSON values are turned into XML and back,
// invoke requests are parsed and written, and malformed or too deeply nested input has to be
// refused with a false result. The mouse test is separate and checks a plain decision function
// against a table.
TEST(ExternalApiXml, ValuesBothWays) {
    const std::vector<std::pair<QJsonValue, QString>> cases = {
        {QJsonValue("a<b & \"c\""), "<string>a&lt;b &amp; &quot;c&quot;</string>"},
        {QJsonValue(12), "<number>12</number>"},
        {QJsonValue(-0.5), "<number>-0.5</number>"},
        {QJsonValue(true), "<true/>"},
        {QJsonValue(false), "<false/>"},
        {QJsonValue(QJsonValue::Null), "<null/>"},
        {QJsonValue(QJsonValue::Undefined), "<undefined/>"},
        {QJsonArray{1, "x"}, "<array><property id=\"0\"><number>1</number></property>"
                             "<property id=\"1\"><string>x</string></property></array>"},
        {QJsonObject{{"k", false}}, "<object><property id=\"k\"><false/></property></object>"},
    };
    // Each value must give exactly this text, and the text must give back an equal value, so types
    // such as null and undefined may not merge on the way.
    for (const auto& [value, xml] : cases) {
        EXPECT_EQ(externalValueToXml(value), xml);
        QJsonValue back;
        ASSERT_TRUE(externalValueFromXml(xml, back)) << xml.toStdString();
        EXPECT_EQ(back, value) << xml.toStdString();
    }
}

TEST(ExternalApiXml, InvokeRequests) {
    ExternalInvoke invoke;
    ASSERT_TRUE(externalInvokeFromXml(
        "<invoke name=\"GetBitmap\" returntype=\"xml\"><arguments><number>130</number>"
        "<number>110</number></arguments></invoke>",
        invoke));
    EXPECT_EQ(invoke.name, QStringLiteral("GetBitmap"));
    EXPECT_EQ(invoke.arguments, (QJsonArray{130, 110}));
    // Parses into the same object again: the two arguments of the first request must be gone, not
    // kept or appended to.
    ASSERT_TRUE(externalInvokeFromXml(
        "<invoke name=\"scstopmovie\" returntype=\"xml\"><arguments></arguments></invoke>",
        invoke));
    EXPECT_TRUE(invoke.arguments.isEmpty());
    EXPECT_EQ(
        externalInvokeToXml({"f", QJsonArray{"a"}}),
        QStringLiteral("<invoke name=\"f\" "
                       "returntype=\"xml\"><arguments><string>a</string></arguments></invoke>"));

    // In order: empty text, no name, wrong root element, a number that is not one, text cut off, a
    // second root element, and an unknown value type.
    const std::vector<QString> bad = {
        "",
        "<invoke returntype=\"xml\"><arguments/></invoke>",
        "<call name=\"f\"/>",
        "<invoke name=\"f\"><arguments><number>x</number></arguments></invoke>",
        "<invoke name=\"f\"><arguments><string>a</string>",
        "<invoke name=\"f\"/><more/>",
        "<invoke name=\"f\"><arguments><thing/></arguments></invoke>",
    };
    for (const QString& xml : bad)
        EXPECT_FALSE(externalInvokeFromXml(xml, invoke)) << xml.toStdString();
    // Nesting is bounded.
    QString deep;
    // The XML is well formed, with each opening pair closed below, so only its depth of 200 arrays
    // can cause the refusal.
    for (int i = 0; i < 200; ++i)
        deep += "<array><property id=\"0\">";
    deep += "<null/>";
    for (int i = 0; i < 200; ++i)
        deep += "</property></array>";
    QJsonValue value;
    EXPECT_FALSE(externalValueFromXml(deep, value));
}

TEST(ExternalApiXml, FunctionNames) {
    // Letters, `_` and `$` are accepted, digits only after the first character. Dots, brackets and
    // spaces are refused, so a name cannot be a path or an expression.
    EXPECT_TRUE(isExternalFunctionName("scprobepage"));
    EXPECT_TRUE(isExternalFunctionName("_a$1"));
    for (const char* name : {"", "1a", "a.b", "a(b)", "alert(1)//", "a b"})
        EXPECT_FALSE(isExternalFunctionName(name)) << name;
}

TEST(PlayerMouseLayer, WhatReachesTheMovie) {
    struct Case {
        QEvent::Type type;
        Qt::MouseButton button;
        bool lock, menu, passes;
    };
    // A lock stops left presses, releases and double clicks. Right presses and double clicks
    // depend on the menu flag alone, even under a lock. Right releases go the other way in the two
    // rows here: stopped with lock and menu on, passed with both off. Middle button, moves and
    // wheel pass despite the lock.
    const std::vector<Case> cases = {
        {QEvent::MouseButtonPress, Qt::LeftButton, false, false, true},
        {QEvent::MouseButtonPress, Qt::LeftButton, true, false, false},
        {QEvent::MouseButtonRelease, Qt::LeftButton, true, false, false},
        {QEvent::MouseButtonDblClick, Qt::LeftButton, true, false, false},
        {QEvent::MouseButtonDblClick, Qt::RightButton, true, true, true},
        {QEvent::MouseButtonPress, Qt::RightButton, false, false,
         false}, // the player's menu is off
        {QEvent::MouseButtonPress, Qt::RightButton, false, true, true},
        {QEvent::MouseButtonPress, Qt::RightButton, true, true, true},
        {QEvent::MouseButtonRelease, Qt::RightButton, true, true, false},
        {QEvent::MouseButtonRelease, Qt::RightButton, false, false, true},
        {QEvent::MouseButtonPress, Qt::MiddleButton, true, false, true},
        {QEvent::MouseMove, Qt::NoButton, true, false, true},
        {QEvent::Wheel, Qt::NoButton, true, false, true},
    };
    // The decision is a static function of these four values, so no player window or real event is
    // needed.
    for (const Case& c : cases)
        EXPECT_EQ(TShockwaveFlashEx::passesToMovie(c.type, c.button, c.lock, c.menu), c.passes)
            << c.type << " " << c.button << " lock " << c.lock << " menu " << c.menu;
}

} // namespace
} // namespace sc
