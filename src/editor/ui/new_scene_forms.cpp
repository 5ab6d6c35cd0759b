// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/new_scene_forms.h"

#include "common/ui/check_controls.h"
#include "common/ui/dialog_style.h"
#include "common/ui/shell_services.h"
#include "editor/ui/insert_position_page.h"
#include "editor/ui/movie_size_page.h"
#include "model/project.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace sc {
namespace {

// Help, Ok and Cancel along the bottom of a dialog.
QHBoxLayout* dialogButtons(QDialog* dialog, const QString& helpPage, TKFlatButton*& ok,
                           TKFlatButton*& cancel) {
    auto* row = new QHBoxLayout;
    auto* help = new TKFlatButton(dialog);
    help->setCaption(QObject::tr("Help"));
    help->setFixedSize(70, 25);
    QObject::connect(help, &TKFlatButton::clicked, dialog, [helpPage] {
        if (shellServices().openHelpPage)
            shellServices().openHelpPage(helpPage);
    });
    ok = new TKFlatButton(dialog);
    ok->setCaption(QObject::tr("Ok"));
    ok->setFixedSize(75, 25);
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
    layout->addLayout(dialogButtons(this, QStringLiteral("import_images"), m_ok, m_cancel));
}

void TImagesForm::accept() {
    if (m_images->entries().empty()) {
        warnNoImages(m_images);
        return;
    }
    QDialog::accept();
}

TImagesFrame::Import TImagesForm::execute(const QString& defaultName, const CreateProject& create,
                                          QWidget* parent) {
    TImagesForm form(defaultName, parent ? parent : shellServices().mainWindow.data());
    styleDialogForm(&form, false);
    if (form.exec() != QDialog::Accepted || !create)
        return TImagesFrame::Import::Empty;
    THelperFrame* helper = form.helperFrame();
    TKProject* project =
        create(helper->projectName(), helper->projectWidth(), helper->projectHeight());
    if (!project)
        return TImagesFrame::Import::Empty;
    return form.imagesFrame()->importImages(*project);
}

// ---- Insert new scenes -------------------------------------------------------------

TInsertForm::TInsertForm(TKProject& project, const std::vector<TKSlide*>& selected, QWidget* parent)
    : QDialog(parent), m_project(project) {
    setWindowTitle(tr("Insert new scenes"));
    resize(560, 460);
    auto* layout = new QVBoxLayout(this);
    auto choice = [&](const char* name, const QString& caption) {
        auto* button = new QRadioButton(caption, this);
        button->setObjectName(QString::fromLatin1(name));
        layout->addWidget(button);
        connect(button, &QRadioButton::toggled, this, &TInsertForm::choiceChanged);
        return button;
    };
    m_blank = choice("rbBlank", tr("Insert a single blank scene."));
    m_imagesChoice = choice("rbImages", tr("Insert a series of images on your system."));
    m_record = choice("rbRecord", tr("Record additional scenes to add to this movie."));
    m_video = choice("rbVideo", tr("Import multimedia file."));
    for (QRadioButton* later : {m_record, m_video}) {
        later->setEnabled(false);
        later->setToolTip(tr("Not available here yet: use New > Record the screen or "
                             "Import Video File"));
    }

    m_pages = new QTabWidget(this);
    m_position = new TIPFrame(project, selected, m_pages);
    m_pages->addTab(m_position, tr("Position"));
    m_images = new TImagesFrame(m_pages);
    m_images->showMovieSize(project.width(), project.height());
    m_pages->addTab(m_images, tr("Images"));
    layout->addWidget(m_pages, 1);
    layout->addLayout(
        dialogButtons(this, QStringLiteral("insert_additional_scenes"), m_ok, m_cancel));
    m_blank->setChecked(true);
    choiceChanged();
}

void TInsertForm::choiceChanged() {
    m_pages->setTabEnabled(1, m_imagesChoice->isChecked());
}

void TInsertForm::accept() {
    if (m_imagesChoice->isChecked() && m_images->entries().empty()) {
        warnNoImages(m_images);
        m_pages->setCurrentWidget(m_images);
        return;
    }
    QDialog::accept();
}

bool TInsertForm::insert() {
    m_position->saveInsertPosition();
    if (m_blank->isChecked())
        return m_project.addScene() != nullptr;
    if (m_imagesChoice->isChecked())
        return m_images->importImages(m_project) != TImagesFrame::Import::Empty;
    return false;
}

bool TInsertForm::execute(TKProject& project, const std::vector<TKSlide*>& selected,
                          QWidget* parent) {
    TInsertForm form(project, selected, parent ? parent : shellServices().mainWindow.data());
    styleDialogForm(&form, false);
    if (form.exec() != QDialog::Accepted)
        return false;
    return form.insert();
}

} // namespace sc
