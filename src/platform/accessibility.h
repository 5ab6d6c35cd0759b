// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QRect>
#include <cstdint>
#include <memory>
#include <string>

namespace sc {

// Role numbers of user-interface elements as the stored records keep them
// (the Active Accessibility numbering).
namespace role {
inline constexpr int NoRole = 0;
inline constexpr int TitleBar = 1, MenuBar = 2, ScrollBar = 3, Grip = 4, Sound = 5;
inline constexpr int Cursor = 6, Caret = 7, Alert = 8, Window = 9, Client = 10;
inline constexpr int MenuPopup = 11, MenuItem = 12, ToolTip = 13, Application = 14;
inline constexpr int Document = 15, Pane = 16, Chart = 17, Dialog = 18, Border = 19;
inline constexpr int Grouping = 20, Separator = 21, ToolBar = 22, StatusBar = 23;
inline constexpr int Table = 24, ColumnHeader = 25, RowHeader = 26, Column = 27, Row = 28;
inline constexpr int Cell = 29, Link = 30, HelpBalloon = 31, Character = 32, List = 33;
inline constexpr int ListItem = 34, Outline = 35, OutlineItem = 36, PageTab = 37;
inline constexpr int PropertyPage = 38, Indicator = 39, Graphic = 40, StaticText = 41;
inline constexpr int Text = 42, PushButton = 43, CheckButton = 44, RadioButton = 45;
inline constexpr int ComboBox = 46, DropList = 47, ProgressBar = 48, Dial = 49;
inline constexpr int HotkeyField = 50, Slider = 51, SpinButton = 52, Diagram = 53;
inline constexpr int Animation = 54, Equation = 55, ButtonDropDown = 56, ButtonMenu = 57;
inline constexpr int ButtonDropDownGrid = 58, WhiteSpace = 59, PageTabList = 60;
inline constexpr int Clock = 61, SplitButton = 62;
} // namespace role

// State bits of user-interface elements, same numbering.
namespace state {
inline constexpr int Unavailable = 0x1, Selected = 0x2, Focused = 0x4, Pressed = 0x8;
inline constexpr int Checked = 0x10, Mixed = 0x20, ReadOnly = 0x40, HotTracked = 0x80;
inline constexpr int Default = 0x100, Expanded = 0x200, Collapsed = 0x400, Busy = 0x800;
inline constexpr int Animated = 0x4000, Invisible = 0x8000, Offscreen = 0x10000;
inline constexpr int Sizeable = 0x20000, Moveable = 0x40000, Focusable = 0x100000;
inline constexpr int Selectable = 0x200000, Linked = 0x400000, Traversed = 0x800000;
inline constexpr int MultiSelectable = 0x1000000, Protected = 0x20000000;
inline constexpr int HasPopup = 0x40000000;
} // namespace state

// The element of another application's user interface under a point.
struct AccessibleElement {
    // UTF-8; empty when the element has no name.
    std::string name;
    int role = -1;
    int state = -1;
    // Screen coordinates; empty when not known.
    QRect location;
};

// Reads which control lies under a screen point, through the desktop's
// accessibility service. This program's own windows are never reported. A
// query waits at most timeoutMs: an application that does not answer makes
// it fail instead of blocking the caller. Thread-safe.
class Accessibility {
public:
    virtual ~Accessibility() = default;
    // False when no element could be read; element is then untouched.
    virtual bool elementAt(QPoint point, AccessibleElement& element, int timeoutMs = 300) = 0;
};

std::unique_ptr<Accessibility> makeNoneAccessibility();
// The AT-SPI client (its queries fail while no accessibility bus runs);
// nullptr when no display can be opened.
std::unique_ptr<Accessibility> makeAtspiAccessibility();

// The process-wide instance.
Accessibility& accessibility();

// Translation of AT-SPI roles (AtspiRole values) and state sets (a bit per
// AtspiStateType value) into the numbers above.
int roleFromAtspi(int atspiRole);
int stateFromAtspi(uint64_t atspiStates, int atspiRole);

} // namespace sc
