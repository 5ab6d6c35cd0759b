// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing/ui/size_pair_edit.h"

#include "common/vocabulary.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace sc {

namespace {

// Lets the user enter an export's width and height, with buttons that write into the two spin
// boxes. The boxes themselves hold the value, and the only other state is the reference size,
// which the reset and aspect buttons read at the moment of the click; changing it therefore leaves
// the boxes alone. The buttons refuse the focus so that a click leaves it in the box being edited,
// which is how the aspect handler learns which side leads.
QToolButton* sideButton(const QString& caption, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(caption);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TSizePairEdit::TSizePairEdit(QSize reference, const QString& resetCaption, QWidget* parent)
    : QWidget(parent), m_reference(reference) {
    auto side = [this](const char* name) {
        auto* edit = new QSpinBox(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setRange(kMinSide, kMaxSide);
        return edit;
    };
    m_width = side("edWidth");
    m_height = side("edHeight");
    m_aspect = sideButton(tr("Maintain Aspect Ratio"), this);
    m_aspect->setObjectName(QStringLiteral("btAspect"));
    m_reset = sideButton(resetCaption, this);
    m_reset->setObjectName(QStringLiteral("btReset"));
    m_presets = sideButton(tr("Presets"), this);
    m_presets->setObjectName(QStringLiteral("btPresets"));
    m_presets->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_presets);
    for (const MovieSizePreset& preset : kMovieSizePresets) {
        // A copy made for this pass of the loop and captured by value, so each menu entry keeps
        // its own size after the loop has ended.
        const QSize size(preset.width, preset.height);
        connect(menu->addAction(QString::fromLatin1(preset.caption)), &QAction::triggered, this,
                [this, size] { setValue(size); });
    }
    m_presets->setMenu(menu);
    // When neither box has the focus this passes false, so the width leads and the height follows.
    connect(m_aspect, &QToolButton::clicked, this, [this] { keepAspect(m_height->hasFocus()); });
    connect(m_reset, &QToolButton::clicked, this, [this] { setValue(m_reference); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_width);
    row->addWidget(new QLabel(QStringLiteral("x"), this));
    row->addWidget(m_height);
    row->addWidget(m_aspect);
    row->addWidget(m_reset);
    row->addWidget(m_presets);
    row->addStretch(1);
}

QSize TSizePairEdit::value() const {
    return {m_width->value(), m_height->value()};
}

void TSizePairEdit::setValue(QSize size) {
    m_width->setValue(std::clamp(size.width(), kMinSide, kMaxSide));
    m_height->setValue(std::clamp(size.height(), kMinSide, kMaxSide));
}

void TSizePairEdit::setAdjustable(bool adjustable) {
    m_width->setEnabled(adjustable);
    m_height->setEnabled(adjustable);
    for (QToolButton* button : {m_aspect, m_reset, m_presets})
        button->setVisible(adjustable);
}

void TSizePairEdit::keepAspect(bool fromHeight) {
    // An empty or negative reference has no usable ratio and would lead to a division by zero; the
    // sides then stay as they are.
    if (m_reference.width() <= 0 || m_reference.height() <= 0)
        return;
    const double ratio = double(m_reference.width()) / m_reference.height();
    const auto fit = [](double side) {
        return std::clamp(int(std::lround(side)), kMinSide, kMaxSide);
    };
    // The derived side is held within its limits, and the side typed is
    // then derived back from it so the two keep the ratio.
    if (fromHeight) {
        // With a reference of 1600 x 400 the ratio is 4, so a height of 2000 asks for a width of
        // 8000. That is held at 5000, and since it differs from the unlimited result the height is
        // set back to 5000 / 4 = 1250.
        const int width = fit(m_height->value() * ratio);
        m_width->setValue(width);
        if (width != int(std::lround(m_height->value() * ratio)))
            m_height->setValue(fit(width / ratio));
    } else {
        // The same in the other direction: at ratio 4 a width of 20 asks for a height of 5, which
        // is raised to 10, and the width then becomes 40.
        const int height = fit(m_width->value() / ratio);
        m_height->setValue(height);
        if (height != int(std::lround(m_width->value() / ratio)))
            m_width->setValue(fit(height * ratio));
    }
}

} // namespace sc
