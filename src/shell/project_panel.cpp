// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/project_panel.h"

#include "model/project.h"
#include "shell/wait_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <cstring>
#include <filesystem>

namespace sc {

namespace {

// Builds the bar of project settings and carries edits between its controls and the bound project.
// The project's page buttons, open page widgets and page factories are all indexed by the page's
// enum value. Opening a popup lets the factory create a widget; closing it lets the factory apply
// the widget, after which the bar frees it, marks the project modified and refreshes what the
// change touches. The main window is reached through hooks, which may be empty. Tag 1 marks the
// time when code fills the controls, so that filling the name field does not rename the project.
constexpr char kForbidden[] = "\\/:*?\"<>|";

// Absence is shown twice: by paler ink or a red stroke, and by shape. The audio glyph swaps its
// sound waves for a cross, and the watermark gets a diagonal line.
QImage drawGlyph(bool audio, bool present) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = present ? QColor(0x30, 0x30, 0x30) : QColor(0xA0, 0xA0, 0xA0);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    if (audio) {
        QPainterPath speaker;
        speaker.moveTo(2, 6);
        speaker.lineTo(5, 6);
        speaker.lineTo(9, 2);
        speaker.lineTo(9, 14);
        speaker.lineTo(5, 10);
        speaker.lineTo(2, 10);
        speaker.closeSubpath();
        p.drawPath(speaker);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, 1.4));
        if (present) {
            // Qt counts arc angles in sixteenths of a degree from three o'clock, so this starts at
            // -60 degrees and spans 120, opening to the right. Both arcs are centred on y = 8, the
            // speaker's middle.
            p.drawArc(QRectF(7, 4, 6, 8), -60 * 16, 120 * 16);
            p.drawArc(QRectF(7, 1.5, 9, 13), -60 * 16, 120 * 16);
        } else {
            p.drawLine(QPointF(11, 5), QPointF(15, 11));
            p.drawLine(QPointF(15, 5), QPointF(11, 11));
        }
    } else {
        // A stamp: a drop over a base.
        QPainterPath drop;
        drop.moveTo(8, 1.5);
        drop.cubicTo(13, 7, 12.5, 11, 8, 11);
        drop.cubicTo(3.5, 11, 3, 7, 8, 1.5);
        p.drawPath(drop);
        p.drawRoundedRect(QRectF(2, 12, 12, 3), 1, 1);
        if (!present) {
            p.setPen(QPen(QColor(0xC0, 0x30, 0x30), 1.6));
            p.drawLine(QPointF(2, 14), QPointF(14, 2));
        }
    }
    return image;
}

QImage projectIcon() {
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x46, 0xA3, 0xFF), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2, 4, 16, 12), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x46, 0xA3, 0xFF));
    QPainterPath play;
    play.moveTo(8, 7);
    play.lineTo(13, 10);
    play.lineTo(8, 13);
    play.closeSubpath();
    p.drawPath(play);
    return image;
}

// The error_code overload turns a missing folder or a failed lookup into false instead of an
// exception.
bool fileInWorkFolder(const TKProject& project, const char* name) {
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(project.workFolder()) / name, ec);
}

} // namespace

// Characters are dropped, not replaced: "a:b" becomes "ab". Filtering a filtered name changes
// nothing, and onNameEdited relies on that to end its recursion.
QString filterProjectName(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // The range test comes before the cast to char, which would cut off the high byte: U+013A
        // would turn into 0x3A, a colon, and a legal letter would be lost.
        if (u == 0 || (u < 0x80 && std::strchr(kForbidden, char(u))))
            continue;
        out.append(c);
    }
    return out;
}

const std::vector<QImage>& TProjectFrame::glyphs() {
    // Drawn once, at the first call. The update methods pick images by position, so the order must
    // stay as it is.
    static const std::vector<QImage> list = {drawGlyph(true, true), drawGlyph(true, false),
                                             drawGlyph(false, true), drawGlyph(false, false)};
    return list;
}

TProjectFrame::TProjectFrame(QWidget* parent) : TFrame(parent) {
    setObjectName(QStringLiteral("ProjectFrame"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(4);

    m_icon = new QLabel(this);
    m_icon->setPixmap(QPixmap::fromImage(projectIcon()));
    row->addWidget(m_icon);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("edName"));
    m_name->setToolTip(tr("Set project name"));
    m_name->setFixedWidth(150);
    m_name->setMaxLength(255);
    row->addWidget(m_name);
    // textChanged also fires for setText, unlike textEdited. Pasted and programmatic text
    // therefore passes the filter too, and onNameEdited has to check the tag.
    connect(m_name, &QLineEdit::textChanged, this, &TProjectFrame::onNameEdited);

    struct Def {
        ProjectPage page;
        const char* name;
        const char* caption;
        const char* hint;
        int width;
    };
    // The order here is the order on the bar from left to right. The size caption stands only
    // until showProject puts in the project's real size.
    const Def defs[] = {
        {ProjectPage::Description, "pfDescription", "", "Details", 34},
        {ProjectPage::Size, "pfSize", "1024x768", "Size", 90},
        {ProjectPage::Background, "pfGround", "Background", "", 100},
        {ProjectPage::Options, "pfOptions", "Start - End", "", 100},
        {ProjectPage::PlayerBar, "pfPlayerbar", "Navigation", "", 100},
        {ProjectPage::Watermark, "pfWatermark", "", "Watermark", 34},
        {ProjectPage::Audio, "pfAudio", "", "Audio", 34},
    };
    for (const Def& d : defs) {
        if (d.page == ProjectPage::Description || d.page == ProjectPage::Watermark) {
            auto* separator = new QWidget(this);
            separator->setFixedSize(1, 20);
            separator->setAutoFillBackground(true);
            QPalette sp = separator->palette();
            sp.setColor(QPalette::Window, QColor(0xB4, 0xB4, 0xB4));
            separator->setPalette(sp);
            row->addWidget(separator);
        }
        auto* button = new TPopupForm(this);
        button->setObjectName(QString::fromLatin1(d.name));
        button->setCaption(QString::fromLatin1(d.caption));
        if (*d.hint)
            button->setToolTip(tr(d.hint));
        button->setFixedSize(d.width, 22);
        // The lambdas outlive this loop and its table, so they capture a copy of the page and not
        // the row.
        const ProjectPage page = d.page;
        // Whether a button is enabled is decided once, here. A factory registered after the bar
        // was built does not enable its button.
        const ProjectPageFactory& factory = shellPanelFactories().projectPages[int(page)];
        // A page nobody provides cannot open, and says so.
        button->setButtonEnabled(bool(factory.create));
        if (!factory.create) {
            // A page without a hint is named by its caption, as in "Background - not available in
            // this version".
            const QString what = *d.hint ? tr(d.hint) : QString::fromLatin1(d.caption);
            button->setToolTip(tr("%1 - not available in this version").arg(what));
        }
        connect(button, &TPopupForm::formPopupActivate, this,
                [this, page](TPopupWindow* popup) { openPage(page, popup); });
        connect(button, &TPopupForm::formPopupDeactivate, this,
                [this, page](TPopupWindow* popup) { closePage(page, popup); });
        m_buttons[int(page)] = button;
        row->addWidget(button);
    }
    m_buttons[int(ProjectPage::Description)]->setLeftGlyph(projectIcon().scaled(16, 16));
    row->addStretch(1);
}

// The project is set before the update methods run because they read it. With null the controls
// keep what they showed, but later edits do nothing, since the handlers test m_project. A name
// with forbidden characters is shown filtered while the project keeps its own.
void TProjectFrame::showProject(TKProject* project) {
    setTag(1);
    m_project = project;
    if (project) {
        m_name->setText(QString::fromStdString(project->name()));
        updateSizeCaption();
        updateWatermarkGlyph();
        updateAudioGlyph();
    }
    setTag(0);
}

void TProjectFrame::onNameEdited(const QString& text) {
    const QString clean = filterProjectName(text);
    if (clean != text) {
        // Keep the caret where the user was typing.
        const int caret = m_name->cursorPosition() - int(text.size() - clean.size());
        // This emits textChanged again with the filtered text. That nested call does the renaming,
        // so the outer one only restores the caret and returns.
        m_name->setText(clean);
        m_name->setCursorPosition(std::max(caret, 0));
        return;
    }
    if (tag() == 1 || !m_project)
        return;
    m_project->setModified(false);
    m_project->rename(clean.toStdString());
    m_project->setModified(true);
    if (m_hooks.repaintProjectsPanel)
        m_hooks.repaintProjectsPanel();
}

void TProjectFrame::updateSizeCaption() {
    if (!m_project)
        return;
    m_buttons[int(ProjectPage::Size)]->setCaption(
        QStringLiteral("%1x%2").arg(m_project->width()).arg(m_project->height()));
}

void TProjectFrame::updateWatermarkGlyph() {
    // The state is read from disk at this moment and not watched, so this must be called again
    // whenever the file may have come or gone.
    m_watermarkPresent = m_project && fileInWorkFolder(*m_project, "logo.sc51");
    m_buttons[int(ProjectPage::Watermark)]->setLeftGlyph(glyphs()[m_watermarkPresent ? 2 : 3]);
}

void TProjectFrame::updateAudioGlyph() {
    m_audioPresent = m_project && fileInWorkFolder(*m_project, "sound.mp3");
    m_buttons[int(ProjectPage::Audio)]->setLeftGlyph(glyphs()[m_audioPresent ? 0 : 1]);
}

// The widget is remembered until closePage takes it. If nothing is created the slot stays null and
// closing does nothing.
void TProjectFrame::openPage(ProjectPage page, TPopupWindow* popup) {
    const ProjectPageFactory& factory = shellPanelFactories().projectPages[int(page)];
    if (!m_project || !factory.create)
        return;
    m_pages[int(page)] = factory.create(popup, *m_project);
}

void TProjectFrame::closePage(ProjectPage page, TPopupWindow*) {
    QWidget* widget = m_pages[int(page)];
    // The slot is emptied before the factory runs, so another close of this page finds no widget
    // to apply or free a second time.
    m_pages[int(page)] = nullptr;
    const ProjectPageFactory& factory = shellPanelFactories().projectPages[int(page)];
    if (!m_project || !widget)
        return;
    // These start as the current size, and a factory without newSize leaves them so.
    int width = m_project->width(), height = m_project->height(), alignment = 4;
    const bool changed = factory.close ? factory.close(widget, *m_project) : false;
    // The chosen size lives in the widget's controls, so it must be fetched before the widget is
    // deleted.
    if (changed && page == ProjectPage::Size && factory.newSize)
        factory.newSize(widget, width, height, alignment);
    delete widget;
    if (!changed)
        return;
    m_project->setModified(true);
    switch (page) {
    case ProjectPage::Size: {
        ShellWaitWindow wait(m_hooks.waitAnchor ? m_hooks.waitAnchor() : nullptr);
        wait.start();
        // The resize comes first because the caption and the design size hook below read the size
        // back from the project.
        m_project->resize(width, height, alignment);
        updateSizeCaption();
        if (m_hooks.designSizeChanged)
            m_hooks.designSizeChanged(m_project->width(), m_project->height());
        if (m_hooks.refreshThumbnails)
            m_hooks.refreshThumbnails();
        wait.finish();
        break;
    }
    case ProjectPage::Watermark:
        updateWatermarkGlyph();
        m_project->notify(&TKProjectObserver::watermarkChanged, *m_project);
        // Each slide's thumbnail is marked before the hook that refreshes them runs.
        for (int i = 0; i < m_project->slides().count(); ++i)
            m_project->slides().getItem(i)->setThumbnailDirty(true);
        if (m_hooks.refreshThumbnails)
            m_hooks.refreshThumbnails();
        break;
    case ProjectPage::Background:
        m_project->notify(&TKProjectObserver::backgroundChanged, *m_project);
        for (int i = 0; i < m_project->slides().count(); ++i)
            m_project->slides().getItem(i)->setThumbnailDirty(true);
        if (m_hooks.refreshThumbnails)
            m_hooks.refreshThumbnails();
        break;
    case ProjectPage::Audio:
        updateAudioGlyph();
        break;
    // The remaining pages need nothing beyond the modified flag set above.
    default:
        break;
    }
}

TProjectFrame* showProjectFrame(TKProject& project, QWidget* panel,
                                const ProjectFrameHooks& hooks) {
    TProjectFrame* frame = nullptr;
    // Only direct children are listed. Deeper widgets are deleted with their parents, so deleting
    // them from this list as well would free them twice.
    const QList<QWidget*> children = panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Only the first child is tested. A widget of another class gives null, and the panel is then
    // emptied and filled anew.
    if (!children.isEmpty())
        frame = qobject_cast<TProjectFrame*>(children.first());
    if (!frame) {
        for (QWidget* child : children)
            delete child;
        frame = new TProjectFrame(panel);
        if (panel->layout())
            panel->layout()->addWidget(frame);
        // A child created after its parent became visible stays hidden until it is shown.
        frame->show();
    }
    // A reused bar gets the new hooks too, so it does not call those of an earlier caller.
    frame->setHooks(hooks);
    frame->showProject(&project);
    return frame;
}

} // namespace sc
