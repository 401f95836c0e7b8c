/*
 * Builds a dialog of three tabs in code, fills the first two while the dialog is being made and
 * leaves the third empty until the user turns to it. Selecting that tab runs the caller's
 * build_info function and shows its lines as plain text. A clicked link in the first tab does not
 * navigate inside the text browser: it has to pass a web link check and then goes to the caller's
 * opener or, without one, to openfile_system().
 */
#include "dialogs/about_dialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QSpacerItem>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "base/product.h"
#include "base/system.h"
#include "base/version.h"
#include "dialogs/update_record.h"
#include "view/wait_cursor.h"
#include "widgets/event_guard.h"

namespace orv::dialogs {

// An empty opener is replaced here, so link_clicked() can call opener_ without a test. build_info_
// may stay empty; fill_build() checks for that.
AboutDialog::AboutDialog(QWidget* parent, std::function<QStringList()> build_info,
                         std::function<void(const QString&)> opener)
    : QDialog(parent)
    , build_info_(std::move(build_info))
    , opener_(opener ? std::move(opener) : [](const QString& link) { openfile_system(link); }) {
    // Closing destroys the dialog, so it has to be made with new, and pointers to it or its
    // widgets must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    // Has to come before the connections: the widget pointers are null until setup_ui() has run.
    // The tab changes it causes itself are not heard yet.
    setup_ui();
    connect(tabWidget, &QTabWidget::currentChanged, this, [this](int index) {
        // The page is recognised by its widget, not by a tab number, so the tabs can be reordered.
        // The signal comes only on a change: a click on the tab already shown collects nothing.
        if (tabWidget->widget(index) == textEdit_build->parentWidget()) {
            widgets::guarded("about build", [this] { fill_build(); });
        }
    });
    connect(textBrowser_about, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        widgets::guarded("about link", [&] { link_clicked(url); });
    });
}

void AboutDialog::setup_ui() {
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(QStringLiteral("About"));
    resize(874, 324);
    setSizeGripEnabled(false);
    const QString name = QString::fromLatin1(product::application_name);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    label = new QLabel(QStringLiteral(" ") + name, this);
    label->setObjectName(QStringLiteral("label"));
    QFont big = label->font();
    big.setPointSize(14);
    label->setFont(big);
    label->setFrameShape(QFrame::Box);
    label->setFrameShadow(QFrame::Sunken);
    label->setStyleSheet(QStringLiteral(
        "background-color: qlineargradient(spread:pad, x1:0, y1:0, x2:1, y2:0, stop:0 rgba(100, "
        "255, 100, 200), stop:1 rgba(255, 255, 255, 255));\nborder:1px solid grey; "));
    layout->addWidget(label, 0, 0, 1, 2);

    auto* left = new QVBoxLayout;
    left->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    label_logo = new QLabel(this);
    label_logo->setObjectName(QStringLiteral("label_logo"));
    label_logo->setFrameShape(QFrame::StyledPanel);
    label_logo->setLineWidth(3);
    label_logo->setMargin(2);
    const QPixmap logo(QStringLiteral(":/logo/logo/logo_big.png"));
    // Without the image the framed label stays empty. Otherwise the image is fitted into 200 by
    // 200 with its proportions kept: 400 by 100 becomes 200 by 50.
    if (!logo.isNull()) {
        label_logo->setPixmap(logo.scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    left->addWidget(label_logo);
    left->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    layout->addLayout(left, 1, 0);

    tabWidget = new QTabWidget(this);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    auto* about = new QWidget(tabWidget);
    textBrowser_about = new QTextBrowser(about);
    textBrowser_about->setObjectName(QStringLiteral("textBrowser_about"));
    // Otherwise the browser would load the clicked address as its own document and replace the
    // About text; now it only emits anchorClicked.
    textBrowser_about->setOpenLinks(false);
    textBrowser_about->setOpenExternalLinks(false);
    const QString web = QString::fromLatin1(product::web_address);
    // One arg() call takes both texts, so a "%2" inside the name would not be replaced in its
    // turn.
    textBrowser_about->setHtml(
        QStringLiteral("<p><b>%1</b></p><p>Version: _VERSION_</p><p><a href=\"%2\">%2</a></p>")
            .arg(name.toHtmlEscaped(), web.toHtmlEscaped())
            .replace(QStringLiteral("_VERSION_"), QString::fromLatin1(sw_version)));
    (new QVBoxLayout(about))->addWidget(textBrowser_about);
    tabWidget->addTab(about, QStringLiteral("About"));

    auto* report = new QWidget(tabWidget);
    textEdit = new QTextEdit(report);
    textEdit->setObjectName(QStringLiteral("textEdit"));
    textEdit->setReadOnly(true);
    textEdit->setHtml(
        QStringLiteral("<p>Software can always be improved, and the <b>%1</b> team is ready to do "
                       "so. However, you - the user - must tell us when something does not work "
                       "as expected or could be done better.</p><p>If you found bug or have a "
                       "suggestion for improvement, then you are welcome to send an email to "
                       "us. <span style=\"color:#0000ff;\">%2</span></p>")
            .arg(name.toHtmlEscaped(), QString::fromLatin1(product::support_email)));
    (new QVBoxLayout(report))->addWidget(textEdit);
    tabWidget->addTab(report, QStringLiteral("Report Bugs or Wishes"));

    auto* build = new QWidget(tabWidget);
    textEdit_build = new QTextEdit(build);
    textEdit_build->setObjectName(QStringLiteral("textEdit_build"));
    textEdit_build->setReadOnly(true);
    (new QVBoxLayout(build))->addWidget(textEdit_build);
    tabWidget->addTab(build, QStringLiteral("Build"));
    tabWidget->setCurrentIndex(0);
    layout->addWidget(tabWidget, 1, 1);
    layout->setColumnStretch(1, 1);
}

void AboutDialog::fill_build() {
    const view::WaitCursor wait;
    // Replaces the earlier text as a whole; plain text, so characters such as "<" in a line are
    // shown and not read as markup.
    textEdit_build->setPlainText(build_info_ ? build_info_().join(QLatin1Char('\n')) : QString());
}

void AboutDialog::link_clicked(const QUrl& url) {
    const QString link = url.toString();
    // Other links are dropped without a message.
    if (is_web_link(link)) {
        opener_(link);
    }
}

} // namespace orv::dialogs
