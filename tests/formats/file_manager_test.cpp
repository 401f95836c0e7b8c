// The registry: choice of reader and writer by extension, later registrations winning, the
// dialog filters, the human-readable size, and the plug-in action list.
#include "formats/file_manager.h"

#include <gtest/gtest.h>

#include "base/errors.h"
#include "formats/plugin_action_manager.h"
#include "formats/test_files.h"
#include "model/asig.h"
#include "support/log_capture.h"

namespace {

using orv::formats::FileManager;
using orv::formats::human_readable_size;

class FileManagerTest : public orv::test::TempDirTest {};

TEST(HumanReadableSize, Table) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0.00 bytes"},    {1000, "1000.00 bytes"},  {1023, "1023.00 bytes"},
        {1024, "1.00 KB"},    {1536, "1.50 KB"},        {1023999, "1000.00 KB"},
        {1024000, "0.98 MB"}, {265000000, "252.72 MB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(human_readable_size(bytes), text) << bytes;
    }
}

TEST(FileManagerFilters, BuiltIns) {
    const FileManager fm(true);
    // The first entry joins the extensions of the readers in registration order, then each reader
    // follows with its own. The comparison is exact, trailing blanks included.
    EXPECT_EQ(fm.get_filter(), (std::vector<std::string>{
                                   "all files (*.hdf5 *.csv *.piscope *.vcd)", "Orvalis (*.hdf5) ",
                                   "Comma separated file (*.csv) ", "Piscope (devel) (*.piscope) ",
                                   "Value change dump (*.vcd) "}));
    // Each save entry pairs the dialog text with its writer. Two writers share ".csv", so the text
    // is what tells them apart here.
    const auto save = fm.get_filter_save();
    ASSERT_EQ(save.size(), 3u);
    EXPECT_EQ(save[0].first, "HDF5 (*.hdf5)");
    EXPECT_EQ(save[1].first, "CSV text file (*.csv)");
    EXPECT_EQ(save[2].first, "CSV text file (excel) (*.csv)");
    EXPECT_EQ(save[2].second.ext(), ".csv");
    // The spreadsheet variant, registered last, writes every ".csv" name.
    EXPECT_EQ(fm.writer_ext("a.csv")->get_desc(), "CSV text file (excel)");
    EXPECT_EQ(fm.writer_ext("a.hdf5")->get_desc(), "HDF5");
    // The capture has to exist before f2save runs, because an unknown extension throws nothing: it
    // gives an empty optional and one Info line.
    orv::test::LogCapture cap;
    EXPECT_FALSE(fm.f2save("a.txt").has_value());
    EXPECT_TRUE(cap.contains(orv::log::Level::Info, "cannot found how to save a.txt"));
    EXPECT_EQ(fm.save_list()[1].repr(), "['.csv'] CSV text file csv_save");
}

TEST_F(FileManagerTest, CaseSensitiveExtensionsAndUnknownFiles) {
    const FileManager fm(true);
    EXPECT_TRUE(fm.knowhowtoopen("run.csv"));
    EXPECT_FALSE(fm.knowhowtoopen("run.CSV"));
    // Only the part after the last dot of the file name counts: ".gz" for "archive.tar.gz". A dot
    // in a folder name is not an extension, so "/data/v1.2/run" has an empty one, which leaves two
    // blanks in the message.
    const std::pair<std::string, std::string> cases[] = {
        {"run.CSV", "extension .CSV is not implemented"},
        {"/data/v1.2/run", "extension  is not implemented"},
        {"archive.tar.gz", "extension .gz is not implemented"},
    };
    for (const auto& [name, message] : cases) {
        try {
            // None of these files exists, so getting NotImplementedError rather than OSError shows
            // that the extension is checked before the file is opened.
            fm.read_file(name);
            ADD_FAILURE() << name;
        } catch (const orv::NotImplementedError& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

TEST_F(FileManagerTest, ReadFileWithSizeAndLaterRegistrationsWin) {
    FileManager fm(true);
    orv::test::write_file(path("a.csv"), "time,v\n0,1.5\n1,2.5\n");
    {
        orv::test::LogCapture cap;
        const auto f = fm.read_file(path("a.csv").string());
        EXPECT_EQ(f.all_sig->len(), 1u);
        // 7 bytes of header line and two rows of 6 bytes make 19.
        EXPECT_EQ(f.filesize, "19.00 bytes");
        EXPECT_TRUE(cap.contains(orv::log::Level::Info, "Open " + path("a.csv").string()));
    }
    int plugin_calls = 0;
    // This reader ignores the path and delivers its signal through the container, so "plug" can
    // only come from here and not from the CSV text on disk.
    fm.register_reader(
        [&](const std::string&, orv::model::SignalContainer& c, const orv::formats::Progress&) {
            ++plugin_calls;
            c.add_signal(orv::model::Asig::create(1, std::vector<double>{7}, "plug", "",
                                                  orv::model::SamplePeriod(1, "ms")));
        },
        std::vector<std::string>{".csv", ".txt"}, "Plug-in");
    const auto f = fm.read_file(path("a.csv").string());
    EXPECT_EQ(plugin_calls, 1);
    EXPECT_EQ(f.all_sig->signals()[0]->name(), "plug");
    // Extensions are not merged: ".csv" is listed once for each reader that claims it. The new
    // reader's own entry is at index 5, after the joined one and four built-ins.
    EXPECT_EQ(fm.get_filter()[0], "all files (*.hdf5 *.csv *.piscope *.vcd *.csv *.txt)");
    EXPECT_EQ(fm.get_filter()[5], "Plug-in (*.csv *.txt) ");
    // Reader errors propagate; a missing file fails.
    EXPECT_THROW(fm.read_file(path("missing.hdf5").string()), orv::OSError);
}

TEST(FileManagerInstance, OneRegistry) {
    EXPECT_EQ(&FileManager::instance(), &FileManager::instance());
    // The shared registry starts with the four built-in readers. Readers registered on a local
    // FileManager, as in the test above, do not reach it; a test that registers one on instance()
    // would change this count.
    EXPECT_EQ(FileManager::instance().open_list().size(), 4u);
}

TEST(PluginActionManager, SameTextIsListedOnce) {
    orv::formats::PluginActionManager m;
    m.add_action(
        std::make_shared<orv::formats::PluginAction>(orv::formats::PluginAction{"Do", {}}));
    m.add_action(
        std::make_shared<orv::formats::PluginAction>(orv::formats::PluginAction{"Do", {}}));
    m.add_action(
        std::make_shared<orv::formats::PluginAction>(orv::formats::PluginAction{"Other", {}}));
    auto sig = orv::model::Asig::create(1, std::vector<double>{1}, "s", "",
                                        orv::model::SamplePeriod(1, "ms"));
    // Both "Do" actions are separate objects, so duplicates are recognised by their text: three
    // added, two listed, in the order they were added.
    const auto& actions = m.get_actions({sig});
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0]->text, "Do");
    // The selection is set by get_actions, the one call that receives the signal, so selected() is
    // checked after it.
    EXPECT_EQ(m.selected().size(), 1u);
    EXPECT_EQ(&orv::formats::PluginActionManager::instance(),
              &orv::formats::PluginActionManager::instance());
}

} // namespace
