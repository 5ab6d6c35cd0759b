// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/background_audio_page.h"

#include "common/ui/check_controls.h"
#include "common/ui/value_controls.h"
#include "model/project.h"
#include "recording/ui/audio_list.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <algorithm>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Builds the settings page for a project's background sound around an audio list and carries
// values between its controls and the project. showFor loads the settings, attaches the list and
// then records a snapshot of the settings and the sound file. Fade, volume and loop edits stay in
// the page until applyToProject writes them back, so changed(), which compares the project with
// the snapshot, sees those edits only after that call. The list's callbacks expand or collapse the
// lower panel as the sound comes and goes, and the popup is resized to match.
constexpr int kExtraHeight = 132;

QString fadeName(uint8_t code) {
    static const char* const kNames[] = {"None", "Short", "Medium", "Long"};
    // Codes from 4 up give an empty string instead of reading past the table.
    return code < 4 ? QObject::tr(kNames[code]) : QString();
}

} // namespace

TAudioBackFrame::TAudioBackFrame(QWidget* parent) : TFrame(parent) {
    setObjectName(QStringLiteral("AudioBackFrame"));
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("Panel"));
    m_panel->setGeometry(0, 0, kWidth, TAudioFrame::kHeight);

    m_pExtra = new QWidget(this);
    m_pExtra->setObjectName(QStringLiteral("pExtra"));
    m_pExtra->setGeometry(0, TAudioFrame::kHeight, kWidth, kExtraHeight);
    // Builds one row of title, current name and four buttons; the flag selects the object names
    // and the member array that receives the buttons.
    auto row = [this](bool in, int y) {
        auto* title = new QLabel(in ? tr("Fade In    ") : tr("Fade Out  "), m_pExtra);
        title->setObjectName(in ? QStringLiteral("lbFadeInTitle")
                                : QStringLiteral("lbFadeOutTitle"));
        title->setGeometry(6, y, 60, 18);
        auto* name = new QLabel(m_pExtra);
        name->setObjectName(in ? QStringLiteral("lbFadeIn") : QStringLiteral("lbFadeOut"));
        name->setGeometry(66, y, 60, 18);
        (in ? m_lbFadeIn : m_lbFadeOut) = name;
        static const char* const kSuffix[] = {"None", "Short", "Medium", "Long"};
        for (int code = 0; code < 4; ++code) {
            auto* b = new QToolButton(m_pExtra);
            b->setObjectName(QStringLiteral("btFade%1%2")
                                 .arg(in ? QStringLiteral("In") : QStringLiteral("Out"))
                                 .arg(QString::fromLatin1(kSuffix[code])));
            b->setCheckable(true);
            b->setToolTip(fadeName(uint8_t(code)));
            b->setText(QString::number(code));
            // The buttons start at 130, 156, 182 and 208, so the last ends at 232, inside the 240
            // pixel page.
            b->setGeometry(130 + code * 26, y - 2, 24, 22);
            // Qt emits clicked for user clicks but not for setChecked, so showFade can update the
            // buttons without coming back here.
            connect(b, &QToolButton::clicked, this, [this, in, code] { fadeClicked(in, code); });
            (in ? m_btIn : m_btOut)[code] = b;
        }
    };
    row(true, 8);
    row(false, 34);
    auto* label5 = new QLabel(tr("Lower volume on frames with added audio."), m_pExtra);
    label5->setObjectName(QStringLiteral("Label5"));
    label5->setWordWrap(true);
    label5->setGeometry(6, 58, kWidth - 12, 30);
    m_gpBackLower = new TGaugePick(m_pExtra);
    m_gpBackLower->setObjectName(QStringLiteral("gpBackLower"));
    m_gpBackLower->setPrefix(tr("Percent"));
    m_gpBackLower->setSuffix(QStringLiteral("%"));
    m_gpBackLower->setMin(0);
    m_gpBackLower->setMax(100);
    m_gpBackLower->setPosition(100);
    m_gpBackLower->setGeometry(6, 86, 150, 30);
    // Connected after the initial position is set, so that the default of 100 does not count as a
    // move by the user.
    connect(m_gpBackLower, &TGaugePick::positionChange, this,
            [this](int&) { m_lowerMoved = true; });
    m_cbLoop = new TKCheckbox(m_pExtra);
    m_cbLoop->setObjectName(QStringLiteral("cbLoop"));
    m_cbLoop->setCaption(tr("Loop"));
    m_cbLoop->setGeometry(166, 92, 68, 20);
    resize(kWidth, TAudioFrame::kHeight + kExtraHeight);
}

TAudioBackFrame::~TAudioBackFrame() {
    // Closing here runs closeList before the QWidget destructor deletes the child widgets.
    closeAudioFrame();
}

TAudioBackFrame* TAudioBackFrame::showFor(TPopupWindow* popup, TKProject& project,
                                          const fs::path& folder) {
    // The page starts without a parent; hosting it comes before the first layout because fitPopup
    // looks for the popup through parentWidget().
    auto* page = new TAudioBackFrame;
    page->m_project = &project;
    if (popup)
        popup->hostPage(page);
    const TKProjectSettings& s = project.settings();
    page->setFadeIn(s.soundFadeIn);
    page->setFadeOut(s.soundFadeOut);
    page->setLowerVolume(s.soundLowerVolume);
    page->m_audio = TAudioFrame::showForBackground(page->m_panel, project, folder);
    TAudioList* list = page->m_audio->list();
    // Both callbacks reach the list through page->m_audio, so they must not run once
    // closeAudioFrame has cleared that pointer.
    list->onAdded = [page] { page->setExpanded(page->m_audio->list()->hasItems()); };
    list->onRemoved = [page] { page->setExpanded(page->m_audio->list()->hasItems()); };
    page->m_expanded = !list->hasItems(); // force the first layout
    // setExpanded returns early when the state is unchanged, so the inverted value above is what
    // makes this call lay out the page and set the add and remove permissions.
    page->setExpanded(list->hasItems());
    page->m_cbLoop->setChecked(s.soundLoop);
    page->m_folder = folder;
    page->m_shown = {s.soundFadeIn, s.soundFadeOut, s.soundLowerVolume,
                     s.soundLoop,   s.soundName,    soundSignature(folder)};
    return page;
}

std::string TAudioBackFrame::soundSignature(const fs::path& folder) {
    // The error_code overloads report failure without throwing. The signature joins size and
    // modification time with a colon, so a replaced file is noticed without reading its contents.
    std::error_code ec;
    const fs::path file = folder / "sound.mp3";
    if (!fs::is_regular_file(file, ec))
        return {};
    const auto size = fs::file_size(file, ec);
    const auto time = fs::last_write_time(file, ec).time_since_epoch().count();
    return std::to_string(size) + ":" + std::to_string(time);
}

bool TAudioBackFrame::changed() const {
    if (!m_project)
        return false;
    const TKProjectSettings& s = m_project->settings();
    return s.soundFadeIn != m_shown.fadeIn || s.soundFadeOut != m_shown.fadeOut ||
           s.soundLowerVolume != m_shown.lower || s.soundLoop != m_shown.loop ||
           s.soundName != m_shown.name || soundSignature(m_folder) != m_shown.sound;
}

void TAudioBackFrame::applyToProject() {
    if (!m_project)
        return;
    TKProjectSettings& s = m_project->settings();
    // The stored codes are written rather than the button states, so a code outside 0..3 passes
    // through unchanged when nobody picks another.
    s.soundFadeIn = m_fadeIn;
    s.soundFadeOut = m_fadeOut;
    s.soundLowerVolume = uint8_t(lowerVolume());
    s.soundLoop = m_cbLoop->checked();
    // The list is gone after closeAudioFrame, so applying must come before closing for the
    // background audio to be closed through it.
    if (m_audio && m_audio->list())
        m_audio->list()->closeBackgroundAudio();
}

void TAudioBackFrame::closeAudioFrame() {
    // Makes a repeated call harmless, as when the destructor follows an explicit close.
    if (!m_audio)
        return;
    m_audio->closeList();
    delete m_audio;
    m_audio = nullptr;
}

void TAudioBackFrame::setExpanded(bool expanded) {
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_pExtra->setVisible(expanded);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. Collapsed, the page
    // ends where the extra panel begins.
    resize(kWidth, expanded ? m_pExtra->geometry().bottom() + 1 : m_pExtra->y());
    if (m_audio) {
        // One background sound at most.
        m_audio->setAddEnabled(!expanded);
        m_audio->setRemoveAllowed(expanded);
    }
    fitPopup();
}

void TAudioBackFrame::fitPopup() {
    QWidget* popup = parentWidget();
    // A page with no parent, or one placed inside an ordinary widget, has no popup to resize.
    if (!popup || !popup->isWindow())
        return;
    const int border = TPopupWindow::kBorder;
    popup->resize(width() + 2 * border, height() + 2 * border);
    const QScreen* screen = popup->screen() ? popup->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const int screenHeight = screen->geometry().height();
    int top = popup->y();
    // Moves the popup up just enough to show its bottom edge: height 400 at y 800 on a 1080 pixel
    // screen goes to 680. The later max with 0 wins when the popup is taller than the screen,
    // keeping its top visible.
    top = std::min(top, screenHeight - popup->height());
    popup->move(popup->x(), std::max(top, 0));
}

void TAudioBackFrame::setFadeIn(uint8_t code) {
    m_fadeIn = code;
    showFade(true, code);
}

void TAudioBackFrame::setFadeOut(uint8_t code) {
    m_fadeOut = code;
    showFade(false, code);
}

void TAudioBackFrame::showFade(bool in, uint8_t code) {
    QToolButton* const* row = in ? m_btIn : m_btOut;
    // Setting all four states makes the row exclusive. It also presses a button again when a click
    // on the active one has just toggled it off.
    for (int c = 0; c < 4; ++c)
        row[c]->setChecked(c == code);
    // An unknown code leaves every button up and the name as it was.
    if (code < 4)
        (in ? m_lbFadeIn : m_lbFadeOut)->setText(fadeName(code));
}

void TAudioBackFrame::fadeClicked(bool in, int code) {
    if (in)
        setFadeIn(uint8_t(code));
    else
        setFadeOut(uint8_t(code));
}

int TAudioBackFrame::lowerVolume() const {
    // Until m_lowerMoved is set, the stored number is returned instead of the gauge position.
    return m_lowerMoved ? m_gpBackLower->position() : m_storedLower;
}

void TAudioBackFrame::setLowerVolume(int percent) {
    m_storedLower = percent;
    m_lowerMoved = false;
    m_gpBackLower->setPosition(percent);
}

} // namespace sc
