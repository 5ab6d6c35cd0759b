// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/insert_position_page.h"

#include "common/program_settings.h"
#include "editor/picture_list.h"
#include "model/project.h"
#include "model/slide.h"

#include <QActionGroup>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QVBoxLayout>

namespace sc {
namespace {

// Lets the user choose where new scenes go: at either end of the movie, after the last selected
// scene, or before or after a reference scene picked from a menu. The reference is held by the
// project as a scene number, set when the page is built and again on each pick, so it changes at
// once. The chosen radio reaches the program settings only through saveInsertPosition. The enum
// values serve both as the stored setting and as indices into m_radios, so renumbering them would
// change what saved settings mean.
enum Position { kBeginning = 0, kEnd = 1, kBefore = 2, kAfter = 3, kAfterLastSelected = 4 };

void setLinkColour(QLabel* label, bool hot) {
    label->setStyleSheet(hot ? QStringLiteral("color: black; text-decoration: underline;")
                             : QStringLiteral("color: #808080; text-decoration: underline;"));
}

} // namespace

TIPFrame::TIPFrame(TKProject& project, const std::vector<TKSlide*>& selected, QWidget* parent)
    : QWidget(parent), m_project(project) {
    setObjectName(QStringLiteral("IPFrame"));
    auto* layout = new QVBoxLayout(this);
    // The buttons appear in the order of these calls, which differs from the enum order, so each
    // call names the slot its button takes.
    auto radio = [&](int position, const char* name, const QString& caption) {
        auto* button = new QRadioButton(caption, this);
        button->setObjectName(QString::fromLatin1(name));
        layout->addWidget(button);
        m_radios[position] = button;
    };
    radio(kBeginning, "rbBegining", tr("Insert at the beginning of the movie"));
    radio(kEnd, "rbEnd", tr("Append to end"));
    radio(kAfterLastSelected, "rbAfterLastSel",
          tr("Insert after last selected scene  ( if no scene is selected,  append to end )"));
    radio(kBefore, "rbInsertB", tr("Insert before"));
    radio(kAfter, "rbInsertA", tr("Insert after"));
    m_selectScene = new QLabel(tr("Select scene"), this);
    m_selectScene->setObjectName(QStringLiteral("lbKeyFrame"));
    m_selectScene->setCursor(Qt::PointingHandCursor);
    setLinkColour(m_selectScene, false);
    m_selectScene->installEventFilter(this);
    layout->addWidget(m_selectScene);
    layout->addStretch(1);

    const TKSlidesCollection& slides = project.slides();
    std::vector<int> selectedIndices;
    for (const TKSlide* slide : selected)
        selectedIndices.push_back(slides.indexOf(slide));
    const int reference = insertReferenceIndex(selectedIndices, slides.count());
    // Replaces any anchor the project had before. The number 0 stands for no reference, and
    // referenceScene turns it into null.
    project.setInsertAnchorScene(reference >= 0 ? slides.getItem(reference)->number() : 0);

    uint8_t position = programSettings().insertPosition();
    // Without a reference, the saved "before" or "after" has nothing to refer to, so the page
    // falls back to appending.
    if (reference < 0 && (position == kBefore || position == kAfter))
        position = kEnd;
    // Guards the array against a stored value such as 9. No radio is checked then, and
    // saveInsertPosition leaves the setting alone unless the user picks one.
    if (position <= kAfterLastSelected)
        m_radios[position]->setChecked(true);

    m_scenes = new QMenu(this);
    m_scenes->setObjectName(QStringLiteral("ppmFrames"));
    auto* group = new QActionGroup(m_scenes);
    for (int i = 0; i < slides.count(); ++i) {
        QAction* item = m_scenes->addAction(QString::fromStdString(slides.getItem(i)->name()));
        item->setCheckable(true);
        // showReference compares this index with that of the reference scene to tick its item. The
        // menu is built once, so the indices hold as long as the scenes keep their order while the
        // page exists.
        item->setData(i);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, i] { chooseScene(i); });
    }
    // Has to follow the creation of the radios and the menu, because it changes both.
    showReference();
    const bool any = slides.count() > 0;
    m_selectScene->setVisible(any);
    m_radios[kBefore]->setVisible(any);
    m_radios[kAfter]->setVisible(any);
}

TKSlide* TIPFrame::referenceScene() const {
    const uint16_t number = m_project.insertAnchorScene();
    return number ? m_project.slides().findByNumber(number) : nullptr;
}

QRadioButton* TIPFrame::radio(int position) const {
    return position >= 0 && position <= kAfterLastSelected ? m_radios[position] : nullptr;
}

void TIPFrame::showReference() {
    TKSlide* reference = referenceScene();
    // Without a reference the two radios keep their general captions, "Insert before" and "Insert
    // after".
    if (!reference)
        return;
    const QString name = QString::fromStdString(reference->name());
    m_radios[kBefore]->setText(tr("Insert before '%1'").arg(name));
    m_radios[kAfter]->setText(tr("Insert after '%1'").arg(name));
    const int index = m_project.slides().indexOf(reference);
    for (QAction* item : m_scenes->actions())
        item->setChecked(item->data().toInt() == index);
}

void TIPFrame::chooseScene(int index) {
    TKSlide* scene = m_project.slides().getItem(index);
    if (!scene)
        return;
    m_project.setInsertAnchorScene(scene->number());
    showReference();
    // Picking a scene only makes sense for a position relative to it, so "after" is switched on
    // unless one of the two is already checked.
    if (!m_radios[kBefore]->isChecked() && !m_radios[kAfter]->isChecked())
        m_radios[kAfter]->setChecked(true);
}

void TIPFrame::saveInsertPosition() const {
    // The order the radios are tested in decides between two checked ones.
    constexpr int kOrder[] = {kBeginning, kEnd, kAfterLastSelected, kAfter, kBefore};
    for (int position : kOrder)
        if (m_radios[position]->isChecked()) {
            programSettings().setInsertPosition(uint8_t(position));
            return;
        }
}

bool TIPFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_selectScene) {
        switch (event->type()) {
        case QEvent::Enter:
            setLinkColour(m_selectScene, true);
            break;
        case QEvent::Leave:
            setLinkColour(m_selectScene, false);
            break;
        case QEvent::MouseButtonPress:
            // The link returns to grey before the menu opens instead of waiting for a Leave event.
            setLinkColour(m_selectScene, false);
            // Opens the menu 2 pixels below the label. popup returns at once, and the pick arrives
            // later through the item's triggered signal.
            m_scenes->popup(m_selectScene->mapToGlobal(QPoint(0, m_selectScene->height() + 2)));
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace sc
