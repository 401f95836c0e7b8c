/*
 * Checks what the open and save dialogs ask of the prompt and what they hand back to the caller. A
 * test queues an answer on a ScriptedPrompt, calls dialog_fileopen or dialog_saveas, and then
 * reads the recorded request through request_of. The answer must be queued before the call, and
 * the prompt must live until its request has been read. The fixture supplies the registry from
 * which the filters are built and resets the dialog preference, which is kept outside the fixture.
 */
#include "dialogs/file_dialogs.h"

#include "base/settings.h"
#include "formats/file_manager.h"
#include "support/scripted_prompt.h"

#include <gtest/gtest.h>

namespace {

using orv::test::ScriptedPrompt;

// Throws, and so fails the test, when there is no call i or when that call was not a file request.
// The reference points into the prompt's own record, so it must not outlive the prompt.
const orv::FileRequest& request_of(const ScriptedPrompt& prompts, std::size_t i) {
    return std::get<orv::FileRequest>(prompts.calls().at(i).request);
}

class FileDialogs : public ::testing::Test {
protected:
    // The preference outlives the test object: without this, a later test would start with 2, the
    // last value QtDialogsPreference sets.
    void TearDown() override { orv::settings::set_qt_dialogs(0); }
    orv::formats::FileManager registry{true};
};

TEST_F(FileDialogs, OpenDialogOffersEveryReaderAllFirst) {
    ScriptedPrompt prompts;
    prompts.answer_open(QStringLiteral("/data/run.csv"));
    const orv::FileAnswer answer = orv::dialogs::dialog_fileopen(nullptr, "/data", registry);
    EXPECT_EQ(answer.path, QStringLiteral("/data/run.csv"));
    const orv::FileRequest& r = request_of(prompts, 0);
    EXPECT_EQ(r.caption, "Open waveform");
    EXPECT_EQ(r.directory, "/data");
    // One filter for each entry of the open list, plus the combined one that has to come first.
    ASSERT_EQ(r.filters.size(), static_cast<int>(registry.open_list().size()) + 1);
    EXPECT_TRUE(r.filters.front().startsWith("all files ("));
    EXPECT_TRUE(r.filters.front().contains("*.csv"));
    EXPECT_TRUE(r.selected_filter.isEmpty() || r.selected_filter == r.filters.front());
    EXPECT_TRUE(r.window_modal);
    EXPECT_TRUE(r.list_view);
}

TEST_F(FileDialogs, CancelGivesNothingAndTheSelectedFilter) {
    ScriptedPrompt prompts;
    prompts.answer_open(std::nullopt);
    const orv::FileAnswer answer = orv::dialogs::dialog_fileopen(nullptr, {}, registry);
    EXPECT_FALSE(answer.path.has_value());
    // The scripted cancel names no filter, yet the answer still carries one: the first of the
    // request.
    EXPECT_EQ(answer.selected_filter, request_of(prompts, 0).filters.front());
}

// "QtDialogs" 0: the desktop's dialog; non-zero: Qt's own, with symbolic links unresolved.
TEST_F(FileDialogs, QtDialogsPreference) {
    const orv::dialogs::SaveFilters filt = orv::dialogs::save_filters(registry);
    for (const int pref : {0, 1, 2}) {
        orv::settings::set_qt_dialogs(pref);
        ScriptedPrompt prompts;
        prompts.answer_open(std::nullopt).answer_save(std::nullopt);
        orv::dialogs::dialog_fileopen(nullptr, {}, registry);
        orv::dialogs::dialog_saveas(nullptr, {}, filt);
        for (std::size_t i = 0; i < 2; ++i) {
            // Request 0 is the open dialog and request 1 the save dialog, in the order of the
            // calls above.
            const orv::FileRequest& r = request_of(prompts, i);
            EXPECT_EQ(r.native, pref == 0) << pref;
            EXPECT_EQ(r.resolve_symlinks, pref == 0) << pref;
            EXPECT_EQ(r.custom_directory_icons, pref == 0) << pref;
        }
    }
}

// The default suffix follows the filter: HDF5 gives .hdf5, either CSV filter .csv.
TEST_F(FileDialogs, SaveSuffixFollowsTheFilter) {
    const orv::dialogs::SaveFilters filt = orv::dialogs::save_filters(registry);
    ASSERT_GE(filt.size(), 3u);
    ScriptedPrompt prompts;
    prompts.answer_save(QStringLiteral("/tmp/run.hdf5"));
    const orv::FileAnswer answer = orv::dialogs::dialog_saveas(nullptr, "/tmp", filt);
    EXPECT_EQ(answer.path, QStringLiteral("/tmp/run.hdf5"));
    const orv::FileRequest& r = request_of(prompts, 0);
    EXPECT_EQ(r.caption, "Save As");
    ASSERT_TRUE(r.suffix_for_filter);
    int csv = 0;
    int hdf5 = 0;
    for (const QString& f : r.filters) {
        const QString suffix = r.suffix_for_filter(f);
        if (f.contains("*.hdf5")) {
            EXPECT_EQ(suffix, ".hdf5") << f.toStdString();
            ++hdf5;
        } else if (f.contains("*.csv")) {
            EXPECT_EQ(suffix, ".csv") << f.toStdString();
            ++csv;
        }
    }
    // The counts prove that the checks in the loop ran; a list without such filters would
    // otherwise pass unnoticed.
    EXPECT_EQ(hdf5, 1);
    EXPECT_EQ(csv, 2);
    EXPECT_EQ(r.suffix_for_filter("not a filter"), "");
}

TEST_F(FileDialogs, ScreenshotStyleFilters) {
    // The suffix comes back just as it was given, here without a dot.
    const orv::dialogs::SaveFilters filt{{"PNG (*.png)", "png"}};
    ScriptedPrompt prompts;
    prompts.answer_save(std::nullopt);
    orv::dialogs::dialog_saveas(nullptr, {}, filt, "Save picture");
    const orv::FileRequest& r = request_of(prompts, 0);
    EXPECT_EQ(r.caption, "Save picture");
    EXPECT_EQ(r.filters, QStringList{"PNG (*.png)"});
    EXPECT_EQ(r.suffix_for_filter("PNG (*.png)"), "png");
}

} // namespace
