// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/colour_utils.h"
#include "common/common_unit.h"
#include "common/program_settings.h"
#include "common/ui/message_box.h"
#include "flash/ui/flash_player.h"
#include "model/media_name.h"
#include "model/project.h"
#include "publishing/pages/menu_bar_page.h"
#include "publishing/pages/project_pages.h"

#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace sc {

namespace fs = std::filesystem;

namespace {

// Builds the player bar page: one tab picks a skin, its size, buttons, alignment and caption, the
// other hosts the menu bar editor. The constructor fills the controls from the project settings
// and only then connects them, so later edits go straight into the project and mark the page
// changed. A skin choice runs through styleChosen, which stores the style, and updatePreview,
// which reads it back. The menu bar is different: it reaches "menu.xml" only through saveAndClose,
// so the page has to be closed with closePlayerBarPage while it still exists. The live preview
// switch and the last tab are shared by all pages of this kind.
bool s_livePreview = true;
// The tab shown last, kept while the program runs.
int s_lastTab = 0;

// Doubles as the first skin name and the stored style for no bar. It stays untranslated because
// updatePreview compares the stored text with it exactly; only the button caption is translated.
constexpr char kNone[] = "(none)";

// The stored style without its first " high" (any case), lower case.
QString baseStyle(const QString& style) {
    // "Classic High" becomes "classic high", the suffix is found at 7 and its 5 characters are
    // cut, leaving "classic". The constructor compares this with the lower-cased skin names.
    QString s = style.toLower();
    const int at = s.indexOf(QStringLiteral(" high"));
    if (at >= 0)
        s.remove(at, 5);
    return s;
}

// The caption and link of the bar, in their own small popup.
class TPlayerbarCaptionFrame : public TFrame {
public:
    // The texts are set before the handlers are connected, so opening the popup writes nothing.
    // The handlers hold the project by reference, so it must outlive this frame.
    TPlayerbarCaptionFrame(QWidget* parent, TKProject& project) : TFrame(parent) {
        auto* form = new QFormLayout(this);
        auto* caption = new QLineEdit(this);
        caption->setObjectName(QStringLiteral("edPlayerCaption"));
        caption->setMaxLength(255);
        auto* url = new QLineEdit(this);
        url->setObjectName(QStringLiteral("edPlayerURL"));
        url->setMaxLength(255);
        form->addRow(tr("Caption"), caption);
        form->addRow(tr("URL"), url);
        caption->setText(QString::fromStdString(project.settings().playerBarCaption));
        caption->end(false);
        url->setText(QString::fromStdString(project.settings().playerBarCaptionUrl));
        connect(caption, &QLineEdit::textChanged, this, [&project](const QString& t) {
            project.settings().playerBarCaption = t.toStdString();
            // The text goes into the context's settings as well as the project's, on each
            // keystroke.
            project.context().settings().setPlayerBarCaption(t.toStdString());
        });
        connect(url, &QLineEdit::textChanged, this, [&project](const QString& t) {
            project.settings().playerBarCaptionUrl = t.toStdString();
            project.context().settings().setPlayerBarLink(t.toStdString());
        });
        resize(280, sizeHint().height());
    }
};

} // namespace

// Read only while a page is being constructed, so a page that is already open keeps the preview it
// was built with.
void TPBFrame::setLivePreview(bool on) {
    s_livePreview = on;
}

QStringList playerBarSkins(const fs::path& folder) {
    QStringList names;
    // A missing folder simply gives no entries, and the list then holds "(none)" alone.
    const QDir dir(QString::fromStdString(folder.string()));
    for (const QString& file : dir.entryList(QDir::Files, QDir::Name)) {
        const QString lower = file.toLower();
        if (!lower.endsWith(QStringLiteral(".swf")) || lower == QStringLiteral("preloader.swf") ||
            lower.contains(QStringLiteral("high")))
            continue;
        // Cuts the four characters of ".swf", so "CLASSIC.swf" ends up as "Classic". A file named
        // just ".swf" leaves an empty name, which has no first letter to capitalise.
        QString name = lower.left(lower.size() - 4);
        if (!name.isEmpty())
            name[0] = name[0].toUpper();
        names << name;
    }
    // Added after the loop so that it takes index 0 whatever the file names are; the constructor
    // and styleChosen both treat index 0 as no bar.
    names.prepend(QString::fromLatin1(kNone));
    return names;
}

TPBFrame::TPBFrame(QWidget* parent, TKProject& project) : TProjectPage(parent, project) {
    setObjectName(QStringLiteral("PBFrame"));
    auto* outer = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControl"));
    outer->addWidget(m_tabs);
    auto* barTab = new QWidget(m_tabs);
    auto* row = new QHBoxLayout(barTab);
    auto* list = new QVBoxLayout;
    list->setSpacing(3);
    row->addLayout(list);

    m_skins = playerBarSkins(m_project.context().folders().playerBarsFolder);
    const QString stored = QString::fromStdString(project.settings().playerBarStyle);
    // Buttons and skin names are added in step, so one index serves both lists; styleChosen
    // depends on that.
    for (int i = 0; i < m_skins.size(); ++i) {
        const QString caption = i == 0 ? tr("No player bar") : m_skins[i];
        auto* b = new QRadioButton(caption, this);
        b->setFixedWidth(180);
        // The suffix is ignored here, so a stored "Classic high" checks the "Classic" button while
        // the Enlarge box carries the rest. A style whose skin is not in the folder leaves all
        // buttons unchecked.
        b->setChecked(m_skins[i].toLower() == baseStyle(stored));
        list->addWidget(b);
        m_skinButtons.push_back(b);
    }
    list->addStretch(1);

    auto* right = new QVBoxLayout;
    row->addLayout(right, 1);
    m_noBar = new QLabel(tr("no player bar"), this);
    m_noBar->setAlignment(Qt::AlignCenter);
    m_noBar->setMinimumSize(320, 60);
    right->addWidget(m_noBar);
    // Without live preview the player pointer stays null, which is why updatePreview tests it
    // before each use.
    if (s_livePreview) {
        m_player = new TShockwaveFlashEx(this);
        m_player->setMinimumSize(320, 60);
        const QColor face = palette().color(QPalette::Window);
        m_player->setBackgroundColor(rgbColor(face.red(), face.green(), face.blue()));
        right->addWidget(m_player);
    }
    m_options = new QWidget(this);
    right->addWidget(m_options);
    auto* options = new QVBoxLayout(m_options);
    m_info = new QCheckBox(tr("Show Info button"), m_options);
    m_info->setObjectName(QStringLiteral("btnInfo"));
    m_fullScreen = new QCheckBox(tr("Show Full-Screen button"), m_options);
    m_fullScreen->setObjectName(QStringLiteral("btnFullScreen"));
    // The align buttons have a different parent from the skin buttons, so Qt keeps the two
    // exclusive groups apart and choosing an alignment does not uncheck the skin.
    m_bottom = new QRadioButton(tr("Align Bottom"), m_options);
    m_bottom->setObjectName(QStringLiteral("btnAlignBottom"));
    m_top = new QRadioButton(tr("Align Top"), m_options);
    m_top->setObjectName(QStringLiteral("btnAlignTop"));
    m_high = new QCheckBox(tr("Enlarge"), m_options);
    m_high->setObjectName(QStringLiteral("btnHigh"));
    m_caption = new TPopupForm(m_options);
    m_caption->setObjectName(QStringLiteral("pfPlayerbarCaption"));
    m_caption->setCaption(tr("Caption"));
    m_caption->setFixedSize(100, 22);
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_info, m_fullScreen, m_bottom, m_top, m_high, m_caption})
        options->addWidget(w);
    right->addStretch(1);

    setTag(1);
    const TKProjectSettings& s = project.settings();
    m_info->setChecked(s.playerBarAbout);
    m_fullScreen->setChecked(s.playerBarFullScreen);
    (s.playerBarAlignTop ? m_top : m_bottom)->setChecked(true);
    m_high->setChecked(stored != QLatin1String(kNone) &&
                       stored.contains(QStringLiteral(" high"), Qt::CaseInsensitive));
    setTag(0);
    updatePreview();

    // Switching skins toggles two buttons, the old one off and the new one on. Reacting only to
    // the latter stores the style and reloads the preview once.
    for (QRadioButton* b : m_skinButtons)
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                styleChosen();
        });
    connect(m_high, &QCheckBox::toggled, this, [this] { styleChosen(); });
    connect(m_info, &QCheckBox::toggled, this, [this](bool on) {
        m_project.settings().playerBarAbout = on;
        markChanged();
    });
    connect(m_fullScreen, &QCheckBox::toggled, this, [this](bool on) {
        m_project.settings().playerBarFullScreen = on;
        markChanged();
    });
    // Listening to one button of the pair is enough: choosing Align Bottom unchecks this one, and
    // the handler then stores false.
    connect(m_top, &QRadioButton::toggled, this, [this](bool on) {
        m_project.settings().playerBarAlignTop = on;
        markChanged();
    });
    connect(m_caption, &TPopupForm::formPopupActivate, this,
            [this](TPopupWindow* popup) { openCaption(popup); });
    // Deletes the caption frame when its popup closes; openCaption builds a new one each time,
    // which reads the current texts from the project.
    connect(m_caption, &TPopupForm::formPopupDeactivate, this, [](TPopupWindow* popup) {
        qDeleteAll(popup->findChildren<TFrame*>(Qt::FindDirectChildrenOnly));
    });
    m_tabs->addTab(barTab, tr("Player Bar"));
    m_menuBar = new TMenuBarEditor(m_tabs, project);
    m_tabs->addTab(m_menuBar, tr("Menu Bar"));
    m_menuFile = fs::path(project.workFolder()) / "menu.xml";
    m_menuBar->loadMenu(m_menuFile);
    // Taken from the editor after loading, so saveAndClose compares two documents that both came
    // out of the editor.
    m_loadedMenu = std::make_unique<TKMenuDocument>(m_menuBar->document());
    // Restored before the handler below is connected. Adding the first tab already makes it
    // current, and an earlier connection would have overwritten the remembered index with 0.
    m_tabs->setCurrentIndex(s_lastTab);
    connect(m_tabs, &QTabWidget::currentChanged, this, [](int index) { s_lastTab = index; });
    resize(620, std::max(sizeHint().height(), 300));
}

// Defined here because the header only declares TKMenuDocument, and the unique_ptr needs the
// complete type to delete it.
TPBFrame::~TPBFrame() = default;

Status TPBFrame::saveAndClose() {
    const TKMenuDocument now = m_menuBar->document();
    // Decides only whether the page counts as changed; the file is written either way.
    if (now != *m_loadedMenu)
        markChanged();
    Status saved = saveMenuDocument(m_menuFile, now);
    // The reference copy moves on only after a successful write, so a repeated call after a
    // failure still sees the difference.
    if (saved)
        *m_loadedMenu = now;
    m_project.measureMenuHeight();
    return saved;
}

bool closePlayerBarPage(QWidget* page) {
    auto* bar = qobject_cast<TPBFrame*>(page);
    if (!bar)
        return false;
    // Has to run before changed() is read, since saving may mark the page. A failed write is shown
    // to the user but does not alter the result.
    if (Status saved = bar->saveAndClose(); !saved)
        TMessageBoxEx::show(QString::fromStdString(saved.message()), kMbOk, kMbIconWarning);
    return bar->changed();
}

// The caption frame writes to the project without access to this page's changed flag, so opening
// it already marks the page, even if no text is edited.
void TPBFrame::openCaption(TPopupWindow* popup) {
    popup->hostPage(new TPlayerbarCaptionFrame(popup, m_project));
    markChanged();
}

void TPBFrame::setCaptionText(const QString& caption, const QString& url) {
    m_project.settings().playerBarCaption = caption.toStdString();
    m_project.settings().playerBarCaptionUrl = url.toStdString();
    markChanged();
}

void TPBFrame::styleChosen() {
    if (!storing())
        return;
    int checked = 0;
    for (size_t i = 0; i < m_skinButtons.size(); ++i)
        if (m_skinButtons[i]->isChecked())
            checked = int(i);
    // With "(none)", "Classic" and "Modern" listed, index 2 plus Enlarge gives "Modern high".
    // Index 0 never gets the suffix, so the exact test for "(none)" in updatePreview holds.
    QString style = m_skins.value(checked, QString::fromLatin1(kNone));
    if (checked > 0 && m_high->isChecked())
        style += QStringLiteral(" high");
    m_project.settings().playerBarStyle = style.toStdString();
    markChanged();
    // Must follow the store above, because the preview is driven by the project's style and not by
    // the buttons.
    updatePreview();
}

void TPBFrame::updatePreview() {
    const QString style = QString::fromStdString(m_project.settings().playerBarStyle);
    const bool none = style == QLatin1String(kNone);
    m_noBar->setVisible(none);
    m_options->setVisible(!none);
    if (none) {
        m_previewFile.clear();
        if (m_player) {
            m_player->unloadMovie();
            m_player->hide();
        }
        return;
    }
    // An enlarged style asks for a file such as "Classic high.swf", one of the variants that
    // playerBarSkins leaves out of the list. If nothing is found, the preview name becomes empty.
    const auto file = resolveMediaName(m_project.context().folders().playerBarsFolder,
                                       style.toStdString() + ".swf");
    m_previewFile = file ? QString::fromStdString(file->string()) : QString();
    if (m_player) {
        m_player->show();
        m_player->loadMovieFromFile(m_previewFile);
    }
    // Skins with "classic" in their name, enlarged or not, do not offer the caption popup.
    m_caption->setVisible(!style.contains(QStringLiteral("classic"), Qt::CaseInsensitive));
}

} // namespace sc
