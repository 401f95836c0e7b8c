// Printing the view: the print dialog through the prompt service, the pages in a PDF file that
// replaces its target only when complete, and the opener that shows the printed file.
#include "dialogs/print_dialog.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtMath>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "support/pdf_pages.h"
#include "support/scripted_prompt.h"
#include "view/sig_view.h"

namespace orv::dialogs {
namespace {

using orv::test::ScriptedPrompt;

// Seven analog signals with a trace, one constant analog and one binary signal with a
// transition.
model::SignalContainer make_file() {
    model::SignalContainer c;
    for (int i = 0; i < 7; ++i) {
        std::vector<double> v(500);
        for (std::size_t k = 0; k < v.size(); ++k) {
            v[k] = static_cast<double>((k * (i + 1)) % 97);
        }
        c.add_signal(model::Asig::create(std::nullopt, std::move(v), "a" + std::to_string(i)));
    }
    c.add_signal(model::Asig::create(std::nullopt, std::vector<double>(500, 1.0), "flat"));
    c.add_signal(model::Bsig::create(500, model::Transitions{{0, 0}, {100, 1}}, "valve"));
    return c;
}

class PrintDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        view.load_allsig(make_file());
    }
    // A dialog whose printer is A4 portrait at 96 dots per inch with 10 mm margins: a printable
    // area 1047 pixels high holds three analog rows (25 + 3 x 335 = 1030).
    std::unique_ptr<PrintDialog> make_dialog() {
        auto dialog =
            std::make_unique<PrintDialog>(nullptr, &view, QStringLiteral("data/run.csv"),
                                          [this](const QString& path) { opened.push_back(path); });
        dialog->printer().setResolution(96);
        dialog->printer().setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                                    QMarginsF(10, 10, 10, 10),
                                                    QPageLayout::Millimeter));
        return dialog;
    }
    QStringList files() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
    view::SigView view;
    std::vector<QString> opened;
};

TEST_F(PrintDialogTest, PrintsThePagesToAPdfFileAndOpensIt) {
    const QString path = dir.filePath("run.pdf");
    ScriptedPrompt prompts;
    prompts.answer_print(path);
    auto dialog = make_dialog();
    EXPECT_TRUE(dialog->exec());
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_EQ(std::get<PrintRequest>(prompts.calls()[0].request).printer, &dialog->printer());
    EXPECT_EQ(dialog->printer().docName(), "run.csv") << "the file name without its folders";
    // 7 analog rows at 3 a page, the binary row on the third page; the constant one left out.
    EXPECT_EQ(orv::test::pdf_pages(path), 3);
    EXPECT_GT(QFile(path).size(), 1000);
    EXPECT_EQ(opened, std::vector<QString>{path});
    EXPECT_EQ(files(), QStringList{"run.pdf"}) << "no temporary file left";
}

// The rows span the printable width of the page whatever the printer's resolution: laid out
// and drawn in the printer's pixels, from the left margin up to the right one and not past it.
TEST_F(PrintDialogTest, RowsSpanThePrintableWidth) {
    if (!orv::test::can_render_pdf()) {
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed: the printed page cannot be "
                        "looked at";
    }
    for (const int resolution : {72, 96, 300}) {
        SCOPED_TRACE(resolution);
        const QString path = dir.filePath(QStringLiteral("run%1.pdf").arg(resolution));
        ScriptedPrompt prompts;
        prompts.answer_print(path);
        auto dialog = make_dialog();
        dialog->printer().setResolution(resolution);
        ASSERT_TRUE(dialog->exec());
        // Page 1 at 72 dots per inch: one pixel per point of the page.
        constexpr int kDpi = 72;
        const std::optional<QImage> page = orv::test::pdf_page_image(path, 1, kDpi);
        ASSERT_TRUE(page.has_value());
        const QRectF printable = dialog->printer().pageLayout().paintRect(QPageLayout::Point);
        ASSERT_EQ(page->width(),
                  qRound(dialog->printer().pageLayout().fullRect(QPageLayout::Point).width()));
        int left = page->width();
        int right = -1;
        for (int y = 0; y < page->height(); ++y) {
            for (int x = 0; x < page->width(); ++x) {
                if (qGray(page->pixel(x, y)) < 200) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        EXPECT_GE(left, qFloor(printable.left()));
        EXPECT_GE(right, qFloor(printable.right()) - 2) << "the rows reach the right margin";
        EXPECT_LE(right, qCeil(printable.right())) << "nothing past the right margin";
        opened.clear();
    }
}

TEST_F(PrintDialogTest, CancelledPrintsNothing) {
    ScriptedPrompt prompts;
    prompts.answer_print(std::nullopt);
    EXPECT_FALSE(make_dialog()->exec());
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(files().isEmpty());
}

// A printer that cannot start fails the command; no file is written or opened, and a file
// already there stays as it was.
TEST_F(PrintDialogTest, APrinterThatCannotStartIsReportedAndOpensNothing) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.pdf"));
    const struct Case {
        const char* what;
        QString path;
    } cases[] = {
        {"a folder that does not exist", dir.filePath("missing/run.pdf")},
        {"a folder in the file's place", dir.filePath("taken.pdf")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPrompt prompts;
        prompts.answer_print(c.path);
        EXPECT_THROW(make_dialog()->exec(), OSError);
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(files(), QStringList{"taken.pdf"});
    }
}

} // namespace
} // namespace orv::dialogs
