// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/vocabulary.h"
#include "model/project.h"
#include "publishing/pages/project_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace sc {

namespace {

QString sizeText(int w, int h) {
    return QStringLiteral("%1x%2").arg(w).arg(h);
}

// Halves round away from zero, so a side of 333 at scale 0.5 is 166.5 and gives 167. The list
// rows, the design size button and takeDesignSize all round here, so their figures agree.
int roundScaled(int side, double scale) {
    return int(std::lround(side * scale));
}

// Closes the page's popup as a loss of focus would.
void closeOwnPopup(QWidget* page) {
    // The call is queued, so it runs from the event loop after the button's click handler has
    // returned. A page whose parent is not a TPopupWindow is left as it is.
    if (auto* popup = qobject_cast<TPopupWindow*>(page->parentWidget()))
        QMetaObject::invokeMethod(popup, "deactivated", Qt::QueuedConnection);
}

} // namespace

// Row order matters to the callers: presets first, then the three scaled sizes, and the custom row
// last, because fittingSizeItem, selectFitting and sizeChosen know it only by its place. Its 0 by
// 0 is a placeholder that sizeChosen replaces with the project's size.
std::vector<SizeItem> sizeListItems(int rw, int rh) {
    std::vector<SizeItem> items;
    for (const MovieSizePreset& p : kMovieSizePresets)
        items.push_back({QString::fromLatin1(p.caption), p.width, p.height});
    const QString original = QObject::tr("Original Size");
    auto scaled = [&](double scale, const QString& suffix) {
        const int w = roundScaled(rw, scale), h = roundScaled(rh, scale);
        items.push_back({QStringLiteral("%1 x %2 - ").arg(w).arg(h) + original + suffix, w, h});
    };
    scaled(1.0, QString());
    scaled(0.8, QStringLiteral(" 80%"));
    scaled(0.5, QStringLiteral(" 50%"));
    items.push_back({QObject::tr("Custom"), 0, 0});
    return items;
}

// The first match wins, so an original size equal to a preset selects the preset's row. The loop
// leaves out the last row, which is the answer when nothing matches. Testing i + 1 < size keeps an
// empty list from wrapping around; the result is then -1.
int fittingSizeItem(const std::vector<SizeItem>& items, int width, int height) {
    for (size_t i = 0; i + 1 < items.size(); ++i)
        if (items[i].width == width && items[i].height == height)
            return int(i);
    return int(items.size()) - 1;
}

TPSFrame::TPSFrame(QWidget* parent, TKProject& project) : TProjectPage(parent, project) {
    setObjectName(QStringLiteral("PSFrame"));
    const TKProjectSettings& s = project.settings();
    // A recorded original side of 0 or less counts as absent and the project's present side stands
    // in. sideEdited applies the same rule, so the ratio it keeps is that of the size shown here.
    const int rw = s.orgWidth > 0 ? s.orgWidth : project.width();
    const int rh = s.orgHeight > 0 ? s.orgHeight : project.height();
    m_items = sizeListItems(rw, rh);

    auto* column = new QVBoxLayout(this);
    auto* sizes = new QFormLayout;
    auto* original = new QPushButton(sizeText(rw, rh), this);
    original->setObjectName(QStringLiteral("lbOrgSize"));
    original->setFlat(true);
    sizes->addRow(tr("Original Size"), original);
    auto* current = new QLabel(sizeText(project.width(), project.height()), this);
    current->setObjectName(QStringLiteral("lbCurrentSize"));
    sizes->addRow(tr("Current Size "), current);
    // The design size is the current size times the zoom: 640x480 at zoom 0.5 shows 320x240. A
    // zoom of 0 or less counts as 1.
    const double scale = s.zoom > 0 ? s.zoom : 1.0;
    auto* design = new QPushButton(
        sizeText(roundScaled(project.width(), scale), roundScaled(project.height(), scale)), this);
    design->setObjectName(QStringLiteral("lbDesignSize"));
    design->setFlat(true);
    sizes->addRow(tr("Design Size"), design);
    column->addLayout(sizes);

    m_size = new QComboBox(this);
    m_size->setObjectName(QStringLiteral("cbSize"));
    for (const SizeItem& item : m_items)
        m_size->addItem(item.caption);
    column->addWidget(m_size);

    auto* edits = new QFormLayout;
    edits->addRow(new QLabel(tr("New size in pixels"), this));
    const QString hint = tr("Value must be between %1-%2").arg(kMinMovieSide).arg(kMaxMovieSide);
    auto side = [&](const char* name, const char* label) {
        auto* box = new QSpinBox(this);
        box->setObjectName(QString::fromLatin1(name));
        // Typing is free; GetNewSize rejects a side out of range.
        box->setRange(0, 99999);
        box->setToolTip(hint);
        edits->addRow(tr(label), box);
        return box;
    };
    m_width = side("edWidth", "Width");
    m_height = side("edHeight", "Height");
    m_aspect = new QCheckBox(tr("Maintain Aspect Ratio"), this);
    edits->addRow(QString(), m_aspect);
    column->addLayout(edits);

    auto* anchorBox = new QGridLayout;
    // Tags by place: top row 1 2 3, middle 8 0 4, bottom 7 6 5.
    static const int grid[3][3] = {{1, 2, 3}, {8, 0, 4}, {7, 6, 5}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int tag = grid[r][c];
            auto* b = new QToolButton(this);
            b->setObjectName(QStringLiteral("btAnchor%1").arg(tag));
            b->setCheckable(true);
            b->setAutoExclusive(true);
            b->setFixedSize(22, 22);
            anchorBox->addWidget(b, r, c);
            // Stored by tag and not by order of creation, so m_anchors[0] is the centre button
            // that is checked after the loop.
            m_anchors[size_t(tag)] = b;
            // Qt sends clicked for a press but not for setChecked, so checking the centre button
            // below does not write m_anchor.
            connect(b, &QToolButton::clicked, this, [this, tag] { m_anchor = tag; });
        }
    m_anchors[0]->setChecked(true);
    auto* anchorRow = new QHBoxLayout;
    anchorRow->addWidget(new QLabel(tr("Anchor"), this));
    anchorRow->addLayout(anchorBox);
    anchorRow->addStretch(1);
    column->addLayout(anchorRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setObjectName(QStringLiteral("btOK"));
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    column->addLayout(buttons);

    // The fields are filled before the connects below, so this setup runs neither sizeChosen nor
    // sideEdited.
    setTag(1);
    m_width->setValue(project.width());
    m_height->setValue(project.height());
    selectFitting();
    setTag(0);

    connect(m_size, &QComboBox::currentIndexChanged, this, [this](int i) { sizeChosen(i); });
    connect(m_width, &QSpinBox::valueChanged, this, [this] { sideEdited(false); });
    connect(m_height, &QSpinBox::valueChanged, this, [this] { sideEdited(true); });
    connect(original, &QPushButton::clicked, this, [this] { takeOriginalSize(); });
    connect(design, &QPushButton::clicked, this, [this] { takeDesignSize(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { closePopup(true); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { closePopup(false); });
    resize(300, sizeHint().height());
}

void TPSFrame::selectFitting() {
    const int index = fittingSizeItem(m_items, m_width->value(), m_height->value());
    // The tag is put back to what it was, not set to 0, because the constructor calls this while
    // its own tag of 1 still holds.
    const int was = tag();
    setTag(1);
    m_size->setCurrentIndex(index);
    setTag(was);
    // The sides and the ratio box can be edited only on the custom row; on the other rows the size
    // is fixed by the row.
    const bool custom = index == int(m_items.size()) - 1;
    m_width->setEnabled(custom);
    m_height->setEnabled(custom);
    m_aspect->setEnabled(custom);
}

// Copies the chosen row into the two side fields. An index below 0, which Qt sends when a combo
// box loses its selection, must be turned away before the cast to size_t.
void TPSFrame::sizeChosen(int index) {
    if (!storing() || index < 0)
        return;
    const bool custom = index == int(m_items.size()) - 1;
    const int w = custom ? m_project.width() : m_items[size_t(index)].width;
    const int h = custom ? m_project.height() : m_items[size_t(index)].height;
    setTag(1);
    m_width->setValue(w);
    m_height->setValue(h);
    setTag(0);
    m_width->setEnabled(custom);
    m_height->setEnabled(custom);
    m_aspect->setEnabled(custom);
}

// Recomputes the other side from the one just edited, using the ratio of the original size rather
// than of the present fields, so rounding errors do not add up over several edits.
void TPSFrame::sideEdited(bool heightEdited) {
    if (!storing() || m_following || !m_aspect->isChecked())
        return;
    const TKProjectSettings& s = m_project.settings();
    const int rw = s.orgWidth > 0 ? s.orgWidth : m_project.width();
    const int rh = s.orgHeight > 0 ? s.orgHeight : m_project.height();
    const float aspect = float(rw) / float(std::max(rh, 1));
    // setValue sends valueChanged at once and so calls back into this method. Without the flag the
    // rounded side would alter the typed one: at 720x480 a width of 502 gives height 335, which
    // would turn the width into 503.
    m_following = true;
    if (heightEdited)
        m_width->setValue(int(std::lround(aspect * float(m_height->value()))));
    else
        m_height->setValue(int(std::lround(float(m_width->value()) / aspect)));
    m_following = false;
}

void TPSFrame::takeOriginalSize() {
    // Index 7 is the unscaled row only while kMovieSizePresets holds seven entries; a change to
    // the presets must be matched here.
    const SizeItem& original = m_items[7];
    setTag(1);
    m_width->setValue(original.width);
    m_height->setValue(original.height);
    setTag(0);
    selectFitting();
}

// Scales the project's size, not the numbers in the fields, so pressing the button twice gives the
// same result as once.
void TPSFrame::takeDesignSize() {
    const float zoom = m_project.settings().zoom;
    const double scale = zoom > 0 ? zoom : 1.0;
    setTag(1);
    m_width->setValue(roundScaled(m_project.width(), scale));
    m_height->setValue(roundScaled(m_project.height(), scale));
    setTag(0);
    selectFitting();
}

void TPSFrame::closePopup(bool accepted) {
    // Recorded before the close is queued, so the answer is already in place when the popup reacts
    // and getNewSize can be asked for it.
    m_accepted = accepted;
    closeOwnPopup(this);
}

// Leaves the three outputs untouched unless the page was closed with OK and both sides lie within
// the limits, which are themselves allowed. OK does not test the range: the popup closes all the
// same and the refusal shows only here.
bool TPSFrame::getNewSize(int& width, int& height, int& anchor) const {
    const int w = m_width->value(), h = m_height->value();
    auto inRange = [](int v) { return v >= kMinMovieSide && v <= kMaxMovieSide; };
    if (!m_accepted || !inRange(w) || !inRange(h))
        return false;
    width = w;
    height = h;
    anchor = m_anchor;
    return true;
}

} // namespace sc
