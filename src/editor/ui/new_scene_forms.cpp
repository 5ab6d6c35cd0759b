// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/new_scene_forms.h"

#include "common/help_pages.h"
#include "common/program_settings.h"
#include "common/ui/check_controls.h"
#include "common/ui/dialog_style.h"
#include "common/ui/message_box.h"
#include "common/ui/shell_services.h"
#include "editor/ui/insert_position_page.h"
#include "editor/ui/movie_size_page.h"
#include "editor/ui/video_page.h"
#include "model/project.h"
#include "recording/ui/audio_options.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace sc {
namespace {

// Help, Ok and Cancel along the bottom of a dialog.
QHBoxLayout* dialogButtons(QDialog* dialog, const QString& helpPage, TKFlatButton*& ok,
                           TKFlatButton*& cancel) {
    auto* row = new QHBoxLayout;
    auto* help = new TKFlatButton(dialog);
    help->setCaption(QObject::tr("Help"));
    help->setFixedSize(70, 25);
    // The page name is captured by value, because the click comes long after the reference
    // parameter has gone. Without an openHelpPage service the button does nothing.
    QObject::connect(help, &TKFlatButton::clicked, dialog, [helpPage] {
        if (shellServices().openHelpPage)
            shellServices().openHelpPage(helpPage);
    });
    ok = new TKFlatButton(dialog);
    ok->setCaption(QObject::tr("Ok"));
    ok->setFixedSize(75, 25);
    // accept is virtual, so the click reaches the dialog's own override and its check of the input
    // before the dialog can close.
    QObject::connect(ok, &TKFlatButton::clicked, dialog, &QDialog::accept);
    cancel = new TKFlatButton(dialog);
    cancel->setCaption(QObject::tr("Cancel"));
    cancel->setFixedSize(75, 25);
    QObject::connect(cancel, &TKFlatButton::clicked, dialog, &QDialog::reject);
    row->addWidget(help);
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

// Both the import dialog and the insert wizard call this when their accept refuses an empty
// picture list and stays open.
void warnNoImages(TImagesFrame* images) {
    images->noImagesLabel()->setStyleSheet(QStringLiteral("color: red;"));
}

} // namespace

// ---- Import images -----------------------------------------------------------------

TImagesForm::TImagesForm(const QString& defaultName, QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Create New Movie - Import Images"));
    resize(560, 420);
    auto* layout = new QVBoxLayout(this);
    m_helper = new THelperFrame(defaultName, this);
    layout->addWidget(m_helper);
    m_images = new TImagesFrame(this);
    m_images->setHelperFrame(m_helper);
    layout->addWidget(m_images, 1);
    layout->addLayout(dialogButtons(this, helpPage("import_images"), m_ok, m_cancel));
}

// execute makes the movie after the dialog has been accepted, so refusing here also means that no
// movie is created for an empty list.
void TImagesForm::accept() {
    if (m_images->entries().empty()) {
        warnNoImages(m_images);
        return;
    }
    QDialog::accept();
}

TImagesFrame::Import TImagesForm::execute(const QString& defaultName, const CreateProject& create,
                                          QWidget* parent) {
    // The form lives on the stack until this function returns. Closing the dialog just hides it,
    // so the name, the size and the picture list can still be read after exec.
    TImagesForm form(defaultName, parent ? parent : shellServices().mainWindow.data());
    styleDialogForm(&form, false);
    if (form.exec() != QDialog::Accepted || !create)
        return TImagesFrame::Import::Empty;
    THelperFrame* helper = form.helperFrame();
    TKProject* project =
        create(helper->projectName(), helper->projectWidth(), helper->projectHeight());
    // A create function that returns null ends the import here, with the same answer as a
    // cancelled dialog.
    if (!project)
        return TImagesFrame::Import::Empty;
    return form.imagesFrame()->importImages(*project);
}

// ---- Import video ------------------------------------------------------------------

TVideoForm::TVideoForm(const QString& defaultName, QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Create New Movie - Import Video"));
    resize(560, 420);
    auto* layout = new QVBoxLayout(this);
    m_helper = new THelperFrame(defaultName, this);
    m_helper->setObjectName(QStringLiteral("pHelper"));
    layout->addWidget(m_helper);
    m_video = new TVideoFrame(this);
    m_video->setObjectName(QStringLiteral("Panel"));
    m_video->setHelperFrame(m_helper);
    layout->addWidget(m_video, 1);
    layout->addLayout(dialogButtons(this, helpPage("import_video"), m_ok, m_cancel));
}

void TVideoForm::accept() {
    if (!m_video->fileChosen()) {
        m_video->markMissingFile();
        return;
    }
    QDialog::accept();
}

bool TVideoForm::execute(const QString& defaultName, const CreateProject& create,
                         const DiscardProject& discard, QWidget* parent) {
    TVideoForm form(defaultName, parent ? parent : shellServices().mainWindow.data());
    styleDialogForm(&form, false);
    if (form.exec() != QDialog::Accepted || !create)
        return false;
    // repaint draws at once instead of waiting for the event loop, so the area the dialog covered
    // is redrawn before the movie is made and the import starts.
    if (QWidget* window = shellServices().mainWindow.data())
        window->repaint();
    THelperFrame* helper = form.helperFrame();
    TKProject* project =
        create(helper->projectName(), helper->projectWidth(), helper->projectHeight());
    if (!project)
        return false;
    // The movie already exists at this point, so any result but Imported has to go through discard
    // below before the function returns.
    const TVideoFrame::Import result = form.videoFrame()->import(*project);
    if (result == TVideoFrame::Import::Imported)
        return true;
    // The movie was made for the video alone: it goes with it.
    if (discard)
        discard(*project);
    // The project must not be used from here on, since discard may have destroyed it; the message
    // needs just the result. The flag is true here, where a movie was made for the video, and
    // false when the wizard inserts into an existing one.
    TVideoFrame::tellNotImported(result, true);
    return false;
}

// ---- Insert new scenes -------------------------------------------------------------

namespace {

// The steps of each choice, by the choice's tag.
const std::vector<int>& stepsOfChoice(int tag) {
    // The order of the lists must match the tags given to the radio buttons in the constructor: 0
    // blank, 1 record, 2 images, 3 video. The lists are static, so the returned reference stays
    // valid after the call.
    static const std::vector<int> steps[4] = {
        {TInsertForm::ChoosePage, TInsertForm::PositionPage},
        {TInsertForm::ChoosePage, TInsertForm::PositionPage, TInsertForm::RecordPage},
        {TInsertForm::ChoosePage, TInsertForm::PositionPage, TInsertForm::ImagesPage},
        {TInsertForm::ChoosePage, TInsertForm::PositionPage, TInsertForm::VideoPage},
    };
    return steps[std::clamp(tag, 0, 3)];
}

// The pages of the recording options: Method, Audio and Misc.
constexpr int kAudioPage = 1;
constexpr int kMethodPage = 0;
constexpr int kMiscPage = 2;

TKFlatButton* wizardButton(QWidget* parent, const QString& caption, int width) {
    auto* button = new TKFlatButton(parent);
    button->setCaption(caption);
    button->setFixedSize(width, 25);
    return button;
}

} // namespace

TInsertForm::TInsertForm(TKProject& project, const std::vector<TKSlide*>& selected,
                         InsertServices services, QWidget* parent)
    : QDialog(parent), m_project(project), m_services(std::move(services)) {
    setWindowTitle(tr("Insert new scenes"));
    resize(600, 520);
    auto* layout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("lbTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    layout->addWidget(m_title);
    m_step = new QLabel(this);
    m_step->setObjectName(QStringLiteral("lbStep"));
    layout->addWidget(m_step);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    auto* choose = new QWidget(m_pages);
    choose->setObjectName(QStringLiteral("sheetChoose"));
    auto* chooseLayout = new QVBoxLayout(choose);
    auto choice = [&](const char* name, const QString& caption, int tag) {
        auto* button = new QRadioButton(caption, choose);
        button->setObjectName(QString::fromLatin1(name));
        button->setProperty("tag", tag);
        chooseLayout->addWidget(button);
        // Moving from one choice to another toggles two buttons, one off and one on. Reacting to
        // the one turned on rebuilds the steps once, when the new choice is already checked.
        connect(button, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                choiceChanged();
        });
        return button;
    };
    m_blank = choice("rbBlank", tr("Insert blank scene"), 0);
    m_record = choice("rbRecord", tr("Record additional scenes"), 1);
    m_imagesChoice = choice("rbImportImages", tr("Import a series of images"), 2);
    m_video = choice("rbImportVideo", tr("Import Video"), 3);
    chooseLayout->addStretch(1);
    if (!m_services.record) {
        m_record->setEnabled(false);
        m_record->setToolTip(tr("Recording is not available in this program"));
    }
    // The sheets must be added in the order of the Page enum, because showStep uses the page's
    // value directly as the index in the stack.
    m_pages->addWidget(choose);

    auto* position = new QWidget(m_pages);
    position->setObjectName(QStringLiteral("sheetPosition"));
    // updateButtons shows this property as the step's label. The choice, images and video sheets
    // set none, so the label is hidden on them; the record sheet shows the text of its current tab
    // instead.
    position->setProperty("caption", tr("Where to insert the new scene(s) ?"));
    auto* positionLayout = new QVBoxLayout(position);
    m_position = new TIPFrame(project, selected, position);
    positionLayout->addWidget(m_position);
    m_pages->addWidget(position);

    auto* record = new QWidget(m_pages);
    record->setObjectName(QStringLiteral("sheetRecord"));
    auto* recordLayout = new QVBoxLayout(record);
    recordLayout->setContentsMargins(0, 0, 0, 0);
    m_rec = new TRecFrame(programSettings(), m_services.recOptions, record);
    m_rec->setInsertMode(true);
    // Its pages are steps of the wizard: their tabs are not shown.
    m_rec->pages()->tabBar()->hide();
    m_rec->pages()->setCurrentIndex(kMethodPage);
    recordLayout->addWidget(m_rec);
    m_pages->addWidget(record);

    auto* images = new QWidget(m_pages);
    images->setObjectName(QStringLiteral("sheetImages"));
    auto* imagesLayout = new QVBoxLayout(images);
    m_images = new TImagesFrame(images);
    m_images->showMovieSize(project.width(), project.height());
    imagesLayout->addWidget(m_images);
    m_pages->addWidget(images);

    auto* video = new QWidget(m_pages);
    video->setObjectName(QStringLiteral("sheetVideo"));
    auto* videoLayout = new QVBoxLayout(video);
    m_videoPage = new TVideoFrame(video);
    m_videoPage->setInsertMode(true);
    videoLayout->addWidget(m_videoPage);
    m_pages->addWidget(video);
    layout->addWidget(m_pages, 1);

    auto* row = new QHBoxLayout;
    auto* help = wizardButton(this, tr("Help"), 70);
    const QString helpName = helpPage("insert_additional_scenes");
    connect(help, &TKFlatButton::clicked, this, [helpName] {
        if (shellServices().openHelpPage)
            shellServices().openHelpPage(helpName);
    });
    m_skip = wizardButton(this, tr("Skip"), 75);
    m_skip->setObjectName(QStringLiteral("btSkip"));
    // Skip ends the wizard from the current step with the remaining options as they stand. It goes
    // through accept, so the hotkey check still applies.
    connect(m_skip, &TKFlatButton::clicked, this, &TInsertForm::accept);
    m_back = wizardButton(this, tr("<< Back"), 75);
    m_back->setObjectName(QStringLiteral("btBack"));
    connect(m_back, &TKFlatButton::clicked, this, &TInsertForm::backClicked);
    m_next = wizardButton(this, tr("Ok"), 75);
    m_next->setObjectName(QStringLiteral("btNext"));
    connect(m_next, &TKFlatButton::clicked, this, &TInsertForm::nextClicked);
    m_cancel = wizardButton(this, tr("Cancel"), 75);
    m_cancel->setObjectName(QStringLiteral("btCancel"));
    connect(m_cancel, &TKFlatButton::clicked, this, &QDialog::reject);
    row->addWidget(help);
    row->addStretch(1);
    row->addWidget(m_skip);
    row->addWidget(m_back);
    row->addWidget(m_next);
    row->addWidget(m_cancel);
    layout->addLayout(row);

    // Checking a choice runs choiceChanged and through it updateButtons, which uses the labels,
    // the pages and the wizard's buttons. The first choice can therefore be set no earlier than
    // here.
    m_blank->setChecked(true);
    choiceChanged();
}

// This covers a form that is destroyed without passing through done. It has to happen in this
// body, while the child widgets still exist, because QWidget's destructor deletes them afterwards.
TInsertForm::~TInsertForm() {
    closeDeviceFrame();
}

int TInsertForm::currentPage() const {
    return m_steps.empty() ? ChoosePage : m_steps[size_t(m_current)];
}

void TInsertForm::choiceChanged() {
    int tag = 0;
    for (QRadioButton* button : {m_blank, m_record, m_imagesChoice, m_video})
        if (button->isChecked())
            tag = button->property("tag").toInt();
    // A new choice goes back to the first step. The lists differ in length, two steps for a blank
    // scene and three for the others, so an old index of 2 could lie past the end of the new list.
    m_steps = stepsOfChoice(tag);
    m_current = 0;
    showStep();
}

// The null answer outside the record step is what makes nextClicked and backClicked move between
// the wizard's own steps, and updateButtons treat the step as having no inner pages.
QTabWidget* TInsertForm::innerPages() const {
    return currentPage() == RecordPage ? m_rec->pages() : nullptr;
}

// The Audio page is left out while screen shots are taken: a take of
// shots inserted into a movie records no sound.
bool TInsertForm::innerPageSkipped(int page) const {
    return page == kAudioPage && m_rec->takeScreenshotsRadio()->checked();
}

void TInsertForm::closeDeviceFrame() {
    // The device options frame is one shared widget that another window may be holding, so it is
    // closed just when it sits inside this dialog. Calibration is stopped before the frame goes
    // away.
    if (TAudioOptionsFrame* frame = TAudioOptionsFrame::shared(); frame && isAncestorOf(frame)) {
        frame->stopCalibration();
        TAudioOptionsFrame::closeShared();
    }
}

// Moves between the recording option pages should go through here rather than straight to the tab
// widget, so that the device frame follows the Audio page and the buttons match the new page.
void TInsertForm::showInnerPage(int page) {
    QTabWidget* inner = m_rec->pages();
    // The old index has to be read before setCurrentIndex replaces it; otherwise leaving the Audio
    // page would go unnoticed and its device frame would stay open.
    if (inner->currentIndex() == kAudioPage && page != kAudioPage)
        closeDeviceFrame();
    inner->setCurrentIndex(page);
    // The device frame is opened on the Audio page when narration is checked and the environment
    // offers device options. The findChild test keeps a repeated call for the same page from
    // opening it again.
    if (page == kAudioPage && m_rec->narrationBox()->checked() &&
        m_services.recOptions.deviceOptions &&
        !m_rec->deviceOptionsPanel()->findChild<TAudioOptionsFrame*>())
        TAudioOptionsFrame::showIn(m_rec->deviceOptionsPanel(), programSettings());
    updateButtons();
}

void TInsertForm::showStep() {
    m_pages->setCurrentIndex(currentPage());
    updateButtons();
}

// Looks the page up in the current steps, since a page's value is not its step index: VideoPage is
// 4 but stands at step 2 of its list. A page that the current choice does not have changes
// nothing.
void TInsertForm::goToPage(int page) {
    const auto at = std::find(m_steps.begin(), m_steps.end(), page);
    if (at == m_steps.end())
        return;
    m_current = int(at - m_steps.begin());
    showStep();
}

// Inner recording pages are used up before the wizard's own step advances. While screen shots are
// taken, Next on Method (0) tries Audio (1), skips it and shows Misc (2); the min keeps the index
// within the tabs.
void TInsertForm::nextClicked() {
    if (QTabWidget* inner = innerPages(); inner && inner->currentIndex() < inner->count() - 1) {
        int page = inner->currentIndex() + 1;
        if (innerPageSkipped(page))
            ++page;
        showInnerPage(std::min(page, inner->count() - 1));
        return;
    }
    // On the last step there is nowhere to advance to, so the button finishes the wizard, subject
    // to the checks in accept.
    if (m_current >= int(m_steps.size()) - 1) {
        accept();
        return;
    }
    ++m_current;
    showStep();
}

// Mirrors nextClicked: with screen shots, Back on Misc (2) passes over Audio (1) to Method (0).
// From Method it leaves the record step for the position step, and on the very first step it does
// nothing.
void TInsertForm::backClicked() {
    if (QTabWidget* inner = innerPages(); inner && inner->currentIndex() > 0) {
        int page = inner->currentIndex() - 1;
        if (innerPageSkipped(page))
            --page;
        showInnerPage(std::max(page, 0));
        return;
    }
    if (m_current > 0) {
        --m_current;
        showStep();
    }
}

void TInsertForm::updateButtons() {
    const bool recording = m_record->isChecked();
    if (m_blank->isChecked())
        m_title->setText(tr("Insert a single blank scene."));
    else if (recording)
        m_title->setText(tr("Record additional scenes to add to this movie."));
    else if (m_imagesChoice->isChecked())
        m_title->setText(tr("Insert a series of images on your system."));
    else
        m_title->setText(tr("Import multimedia file."));

    QTabWidget* inner = innerPages();
    const QString step = inner ? inner->tabText(inner->currentIndex())
                               : m_pages->currentWidget()->property("caption").toString();
    m_step->setText(step);
    m_step->setVisible(!step.isEmpty());

    // A step without inner pages counts as both its first and its last inner page, so the
    // conditions below work alike for plain steps and for the recording options.
    const bool innerFirst = !inner || inner->currentIndex() == 0;
    const bool innerLast = !inner || inner->currentIndex() == inner->count() - 1;
    m_back->setVisible(m_current != 0 || !innerFirst);
    // Skip is offered from the first step on while recording is chosen. It disappears on the last
    // recording page, where the Finish button already does the same. On Method, step 2 is the last
    // step but innerLast is false, so the caption stays "Next >>".
    bool skip = recording;
    if (m_steps.size() == 1) {
        m_next->setCaption(tr("OK"));
    } else if (m_current == int(m_steps.size()) - 1 && innerLast) {
        m_next->setCaption(tr("Finish"));
        if (inner)
            skip = false;
    } else {
        m_next->setCaption(tr("Next >>"));
    }
    m_skip->setVisible(skip);
}

// The checks cover the checked choice alone. Since Skip can arrive here from an earlier step, a
// failed check first moves the wizard to the page where the problem can be corrected, then leaves
// the dialog open.
void TInsertForm::accept() {
    if (m_record->isChecked()) {
        if (!m_rec->checkHotkeys()) {
            TMessageBoxEx::show(m_rec->getHotkeyProblems(), kMbOk, kMbIconError);
            // The record step must be current before showInnerPage runs, because its updateButtons
            // call takes the step label from the inner pages just on that step.
            goToPage(RecordPage);
            // The take-shot key is on the Method page, the others on Misc.
            const bool shotKeyTaken =
                m_rec->takeScreenshotsRadio()->checked() && !m_rec->takeShotUsedLabel()->isHidden();
            // isHidden reads the label's own state, so the test works while its page is not the
            // current one, where isVisible would be false. If the shot key and others are both
            // taken, the Method page comes first.
            showInnerPage(shotKeyTaken ? kMethodPage : kMiscPage);
            return;
        }
    } else if (m_imagesChoice->isChecked() && m_images->entries().empty()) {
        warnNoImages(m_images);
        goToPage(ImagesPage);
        return;
    } else if (m_video->isChecked() && !m_videoPage->fileChosen()) {
        m_videoPage->markMissingFile();
        goToPage(VideoPage);
        return;
    }
    QDialog::accept();
}

// QDialog's accept and reject both end in done, so the device frame and the recording options are
// closed however the dialog is left, before exec returns to its caller.
void TInsertForm::done(int result) {
    closeDeviceFrame();
    m_rec->closeFrame();
    QDialog::done(result);
}

bool TInsertForm::insert() {
    // The position is stored ahead of the branches, so it is in the settings before any kind of
    // insertion starts.
    m_position->saveInsertPosition();
    if (m_blank->isChecked())
        return m_project.addScene() != nullptr;
    if (m_record->isChecked()) {
        // The options are saved before the session starts, and closeFrame is repeated here because
        // insert is public and can be called without done having run.
        m_rec->saveSettings();
        m_rec->closeFrame();
        // The function is tested before the call because calling an empty std::function throws;
        // without a recorder the answer is false.
        return m_services.record && m_services.record(m_project);
    }
    if (m_imagesChoice->isChecked())
        return m_images->importImages(m_project) != TImagesFrame::Import::Empty;
    const TVideoFrame::Import result = m_videoPage->import(m_project);
    TVideoFrame::tellNotImported(result, false);
    return result == TVideoFrame::Import::Imported;
}

bool TInsertForm::execute(TKProject& project, const std::vector<TKSlide*>& selected,
                          InsertServices services, QWidget* parent) {
    TInsertForm form(project, selected, std::move(services),
                     parent ? parent : shellServices().mainWindow.data());
    styleDialogForm(&form, false);
    if (form.exec() != QDialog::Accepted)
        return false;
    // Inserting starts after exec has returned, with the dialog hidden but its pages still alive
    // to be read. A recording session therefore does not run underneath a modal wizard.
    return form.insert();
}

} // namespace sc
