// The context menu for whole signals: which entries a selection gets, that each entry runs its
// own command with the selection, the colour submenus, plug-in entries and signals that are not
// in the view.
#include "widgets/rmenu.h"

#include <functional>
#include <map>
#include <string>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QTimer>

#include "base/errors.h"
#include "model/asig.h"
#include "orv_resources.h"
#include "support/log_capture.h"
#include "support/scripted_prompt.h"
#include "widget_fixture.h"
#include "widgets/cell_commands.h"
#include "widgets/plot_commands.h"
#include "widgets/signal_commands.h"

namespace {

using namespace orv;
using model::SignalPtr;
using widgets::Rmenu;

// Records every command the menu runs, with the signals it was given.
struct RecordingCommands : widgets::CellCommands, widgets::PlotCommands, widgets::SignalCommands {
    // One element for each command run, in order: a short name for the command and the signals it
    // received.
    std::vector<std::pair<std::string, std::vector<SignalPtr>>> calls;
    // What plugin_entries() hands out. The menu asks for it while it is being built, so a test
    // fills this before calling menu().
    std::vector<widgets::PluginEntry> plugins;
    // Stays empty until the menu asks for plug-in entries, which lets a test prove that it did not
    // ask.
    std::vector<SignalPtr> plugin_selection;

    void note(const char* what, const std::vector<SignalPtr>& s) { calls.emplace_back(what, s); }
    // Jumping takes no signals, so an empty selection is recorded.
    void dlg_jump_to() override { note("jump", {}); }
    void dlg_signal_editor(const std::vector<SignalPtr>& s) override { note("editor", s); }
    void dlg_screenshot(const std::vector<SignalPtr>& s) override { note("picture", s); }
    void dlg_show_pyplot(const std::vector<SignalPtr>& s) override { note("plot", s); }
    void dlg_show_pyplotxy(const std::vector<SignalPtr>& s) override { note("xy", s); }
    void dlg_show_pyplotspectrum(const std::vector<SignalPtr>& s) override { note("fft", s); }
    void dlg_data_view(const std::vector<SignalPtr>& s) override { note("data view", s); }
    void dlg_threshold(const std::vector<SignalPtr>& s) override { note("threshold", s); }
    void dlg_shift(const std::vector<SignalPtr>& s) override { note("shift", s); }
    void export_selected(const std::vector<SignalPtr>& s) override { note("export", s); }
    void dlg_sig_properties(const std::vector<SignalPtr>& s) override { note("properties", s); }
    // Leaves calls alone, so building a menu adds nothing to the record and a test can expect
    // exactly one call for one chosen entry.
    std::vector<widgets::PluginEntry> plugin_entries(const std::vector<SignalPtr>& s) override {
        plugin_selection = s;
        return plugins;
    }
};

// "Text" for an enabled entry, "Text (off)" for a disabled one, "|" for a separator, "Text >"
// for a submenu; hidden entries are left out.
std::vector<QString> shown(const QMenu& menu) {
    std::vector<QString> out;
    for (const QAction* a : menu.actions()) {
        if (!a->isVisible()) {
            continue;
        }
        if (a->isSeparator()) {
            out.push_back(QStringLiteral("|"));
            continue;
        }
        // The submenu mark goes before the disabled mark, which gives texts such as "SigColor >
        // (off)".
        QString text = a->text() + (a->menu() != nullptr ? QStringLiteral(" >") : QString());
        out.push_back(a->isEnabled() ? text : text + QStringLiteral(" (off)"));
    }
    return out;
}

// The entry with this text in the menu or in one of its submenus.
QAction* find(const QMenu& menu, const QString& text) {
    // Searches depth first: a submenu is searched before the entry that follows it. "Custom" is in
    // both colour submenus, and a search from the whole menu finds the one under SigColor because
    // that comes first. To reach the other, start at the BackColor submenu. Texts must match
    // exactly, with case and the & of the shortcut.
    for (QAction* a : menu.actions()) {
        if (a->text() == text) {
            return a;
        }
        if (a->menu() != nullptr) {
            if (QAction* inner = find(*a->menu(), text)) {
                return inner;
            }
        }
    }
    return nullptr;
}

// Loads the small test signals and one more analog signal, "down", so that three analog signals
// can be selected together. Menus are built against the loaded table and view, and their commands
// end in one recorder.
class RmenuTest : public test::WidgetFixture {
protected:
    // The entries' icons are looked up under :/icons, so the resources have to be there before the
    // first menu is built. Once for the whole suite is enough.
    static void SetUpTestSuite() { resources::init(); }
    void SetUp() override {
        // This override replaces the base version, so it has to be called by hand, and before
        // load().
        WidgetFixture::SetUp();
        model::SignalContainer c = test::small_signals();
        std::vector<double> down(1000);
        for (std::size_t i = 0; i < down.size(); ++i) {
            // Falls from 1000 at step 0 to 1 at step 999.
            down[i] = 1000.0 - static_cast<double>(i);
        }
        c.add_signal(model::Asig::create(std::nullopt, std::move(down), "down"));
        load(c);
    }

    // Keeps the order of the names. That matters, because some entries depend on which signal
    // comes first.
    std::vector<SignalPtr> sel(std::initializer_list<const char*> names) const {
        std::vector<SignalPtr> out;
        for (const char* n : names) {
            out.push_back(sig(n));
        }
        return out;
    }

    std::unique_ptr<Rmenu> menu(const std::vector<SignalPtr>& selected) {
        // The same recorder serves as all three command interfaces, so calls shows what ran
        // whichever interface the menu used. The caller owns the menu, and actions or submenus
        // found in it are valid only as long as it lives.
        return std::make_unique<Rmenu>(table, &view, selected,
                                       widgets::MenuCommands{&commands, &commands, &commands});
    }

    // Carries out an entry without opening the menu, so nothing blocks. A missing entry fails the
    // test and ends this helper before carry_out() gets a null action; the test that called it
    // goes on.
    void choose(Rmenu& m, const QString& text) {
        QAction* a = find(m, text);
        ASSERT_NE(a, nullptr) << text.toStdString();
        m.carry_out(a);
    }

    RecordingCommands commands;
};

TEST_F(RmenuTest, EntriesFollowTheSelection) {
    const QString plot = QStringLiteral("Show in &QCustomPlot");
    const QString fft = QStringLiteral("QCustomPlot FFT");
    const QString xy = QStringLiteral("Show XY in &QCustomPlot");
    struct Case {
        std::initializer_list<const char*> selection;
        std::vector<QString> entries;
    };
    // Builds the expected entries from four switches. Compare is the odd one: it is listed for
    // every selection and only gets disabled, while Threshold, the FFT and the XY plot are left
    // out when they do not apply.
    const auto entries = [&](bool threshold, bool compare, bool spectrum, bool xy_plot) {
        std::vector<QString> e{"&Edit", "Data &View"};
        if (threshold) {
            e.push_back("Threshold");
        }
        e.push_back("Shift");
        e.push_back(compare ? "Compare" : "Compare (off)");
        e.insert(e.end(), {"&Hide", "|", "&Delete", "&export >", "|", plot});
        if (spectrum) {
            e.push_back(fft);
        }
        if (xy_plot) {
            e.push_back(xy);
        }
        e.insert(e.end(), {"|", "SigColor >", "BackColor >", "|", "Properties"});
        return e;
    };
    // The cases show the rule behind each switch. Threshold follows the first signal: ramp before
    // bits has it, bits before ramp does not. Compare needs exactly two signals of whatever kind,
    // so three disable it again. The FFT disappears as soon as a binary signal is selected, and XY
    // needs at least two signals, none of them binary.
    const Case cases[] = {
        {{"ramp"}, entries(true, false, true, false)},
        {{"ramp", "bits"}, entries(true, true, false, false)},
        {{"bits", "ramp"}, entries(false, true, false, false)},
        {{"ramp", "flat"}, entries(true, true, true, true)},
        {{"ramp", "flat", "down"}, entries(true, false, true, true)},
        {{"bits"}, entries(false, false, false, false)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown(*menu(sel(c.selection))), c.entries) << *c.selection.begin();
    }
    // shown() does not go down into submenus, so the export entries are checked on their own.
    const auto m = menu(sel({"ramp"}));
    EXPECT_EQ(shown(*find(*m, "&export")->menu()), (std::vector<QString>{"Picture", "&File"}));
}

TEST_F(RmenuTest, IconsOfTheEntries) {
    // QIcon has no comparison, so both icons are drawn at 24 pixels and the images compared. The
    // null check comes first, because an entry without an icon would otherwise match a path that
    // yields no picture.
    const auto same_icon = [](const QIcon& icon, const QString& path) {
        return !icon.isNull() && icon.pixmap(24).toImage() == QIcon(path).pixmap(24).toImage();
    };
    const auto m = menu(sel({"ramp", "flat"}));
    const std::map<QString, QString> icons{
        {"&Hide", ":/icons/ikony/user-invisible.png"},
        {"&Delete", ":/icons/ikony/edit-delete.png"},
        {"Properties", ":/icons/ikony/mail-attachment.png"},
        {"SigColor", ":/icons/ikony/fill-color.png"},
        {"BackColor", ":/icons/ikony/format-stroke-color.png"},
        {"Show in &QCustomPlot", ":/icons/ikony/plot.png"},
        {"Show XY in &QCustomPlot", ":/icons/ikony/plot.png"},
    };
    // Goes through the menu rather than the table of icons, so an entry not named there must have
    // no icon. An entry that gains one has to be added above. Separators have no text and take the
    // second branch too.
    for (const QAction* a : m->actions()) {
        const auto it = icons.find(a->text());
        if (it != icons.end()) {
            EXPECT_TRUE(same_icon(a->icon(), it->second)) << a->text().toStdString();
        } else {
            EXPECT_TRUE(a->icon().isNull()) << a->text().toStdString();
        }
    }
}

TEST_F(RmenuTest, EachEntryRunsItsCommandWithTheSelection) {
    // Two analog signals bring up every entry in the table below, XY and Threshold included.
    // "flat" before "ramp" also shows that the command receives the selection in its given order.
    const std::vector<SignalPtr> two = sel({"flat", "ramp"});
    struct Case {
        const char* entry;
        const char* command;
    };
    const Case cases[] = {
        {"&Edit", "editor"},
        {"Data &View", "data view"},
        {"Threshold", "threshold"},
        {"Shift", "shift"},
        {"Picture", "picture"},
        {"&File", "export"},
        {"Show in &QCustomPlot", "plot"},
        {"QCustomPlot FFT", "fft"},
        {"Show XY in &QCustomPlot", "xy"},
        {"Properties", "properties"},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so a count of one means that the entry ran its own command and no
        // other.
        commands.calls.clear();
        const auto m = menu(two);
        choose(*m, c.entry);
        ASSERT_EQ(commands.calls.size(), 1u) << c.entry;
        EXPECT_EQ(commands.calls[0].first, c.command);
        EXPECT_EQ(commands.calls[0].second, two) << c.entry;
    }
}

TEST_F(RmenuTest, HideDeleteAndCompare) {
    {
        const auto m = menu(sel({"flat"}));
        choose(*m, "&Hide");
        // Hiding takes the signal's row out of the table and sets its flag, but the signal stays
        // in the view.
        EXPECT_TRUE(sig("flat")->hidden());
        EXPECT_EQ(table->get_item(sig("flat")), nullptr);
        EXPECT_TRUE(view.contains(*sig("flat")));
    }
    {
        // Deleting goes through the view, which refuses on a locked view.
        test::ScriptedPrompt prompts;
        prompts.answer(Button::Ok);
        // Held here because the signal can no longer be looked up by name once it is deleted,
        // while the last checks still need it.
        const SignalPtr down = sig("down");
        choose(*menu({down}), "&Delete");
        EXPECT_TRUE(view.contains(*down));
        // The view starts locked. The same deletion is tried again with only the lock changed, so
        // the lock alone explains the different result.
        view.set_locked(false);
        choose(*menu({down}), "&Delete");
        EXPECT_FALSE(view.contains(*down));
        EXPECT_TRUE(view.modified());
    }
    {
        test::ScriptedPrompt prompts;
        test::LogCapture logs;
        prompts.answer(Button::Ok);
        // Two signals are needed, since with any other number Compare is disabled and a disabled
        // entry carries out nothing. The kinds do not matter.
        choose(*menu(sel({"ramp", "bits"})), "Compare");
        ASSERT_EQ(prompts.calls().size(), 1u);
        EXPECT_EQ(prompts.calls()[0].title, "info");
        EXPECT_EQ(prompts.calls()[0].text, "this functionality will be implementer later");
        EXPECT_EQ(std::get<MessageRequest>(prompts.calls()[0].request).icon,
                  MessageIcon::Information);
        EXPECT_TRUE(logs.contains(log::Level::Debug, "compare not yet implemented"));
    }
}

TEST_F(RmenuTest, TraceColoursAndCustomColours) {
    const std::vector<SignalPtr> two = sel({"ramp", "flat"});
    // Eight named colours and Custom make nine; the separator in the submenu is not counted.
    ASSERT_EQ(widgets::COLORS.size(), 9u);
    {
        const auto m = menu(two);
        QMenu* colors = find(*m, "SigColor")->menu();
        std::vector<QString> names;
        for (const QAction* a : colors->actions()) {
            names.push_back(a->isSeparator() ? QStringLiteral("|") : a->text());
            // Custom stands for no fixed colour, so it has no icon to measure.
            if (!a->isSeparator() && a->text() != "Custom") {
                // A 22 x 22 icon filled with the colour.
                const QImage img = a->icon().pixmap(22, 22).toImage();
                EXPECT_EQ(img.size(), QSize(22, 22));
            }
        }
        EXPECT_EQ(names, (std::vector<QString>{"Red", "Green", "DarkGreen", "Blue", "DarkBlue",
                                               "Violet", "Brown", "Black", "|", "Custom"}));
        EXPECT_TRUE(find(*colors, "Custom")->icon().isNull());
        const QImage red = find(*colors, "Red")->icon().pixmap(22, 22).toImage();
        // The icon's colour is partly transparent, with an alpha of 200. The trace colour set
        // further down is opaque, so the two are not interchangeable.
        EXPECT_EQ(red.pixelColor(10, 10), QColor(255, 0, 0, 200));
        auto& ramp = static_cast<model::Asig&>(*sig("ramp"));
        // The range is worked out before it is overridden, so that no older taint can make the
        // later call discard -10 ... 10. If the colour command tainted the signal, that call would
        // return the real range, 0 ... 999.
        ramp.get_min_and_max();
        ramp.minmax_override(-10, 10);
        m->carry_out(find(*colors, "DarkGreen"));
        for (const auto& s : two) {
            EXPECT_EQ(s->info().sig_color(), (model::Color{0, 145, 0, 255})) << s->name();
        }
        // A colour is no data change: a display range set in the options stays.
        EXPECT_EQ(ramp.get_min_and_max(), (model::MinMax{-10, 10}));
    }
    // The dark green that was just given to both signals, which is also what the colour dialog
    // should start with.
    const model::Color before = sig("ramp")->info().sig_color();
    {
        // Custom, cancelled: nothing changes.
        test::ScriptedPrompt prompts;
        prompts.answer_color(std::nullopt);
        choose(*menu(two), "Custom");
        ASSERT_EQ(prompts.calls().size(), 1u);
        // The dialog's colours are packed as alpha, red, green, blue: ff, 00, 91, 00 is the opaque
        // 0, 145, 0 from above, as 0x91 is 145.
        EXPECT_EQ(std::get<ColorRequest>(prompts.calls()[0].request).initial, 0xff009100u);
        for (const auto& s : two) {
            EXPECT_EQ(s->info().sig_color(), before) << s->name();
        }
    }
    {
        test::ScriptedPrompt prompts;
        prompts.answer_color(0x80123456u);
        choose(*menu(two), "Custom");
        for (const auto& s : two) {
            // Alpha comes first in the packed value but last in Color: 0x80123456 becomes red
            // 0x12, green 0x34, blue 0x56 and alpha 0x80.
            EXPECT_EQ(s->info().sig_color(), (model::Color{0x12, 0x34, 0x56, 0x80}));
        }
    }
    EXPECT_EQ(sig("bits")->info().sig_color(), model::COLOR_DARKBLUE) << "not selected";
}

// A background colour shows at once as the graph area of every selected row.
TEST_F(RmenuTest, BackgroundColourShowsInTheRows) {
    // Nine named backgrounds and Custom, again without the separator.
    ASSERT_EQ(widgets::BGCOL.size(), 10u);
    const std::vector<SignalPtr> two = sel({"ramp", "bits"});
    const auto m = menu(two);
    QMenu* backgrounds = find(*m, "BackColor")->menu();
    std::vector<QString> names;
    for (const QAction* a : backgrounds->actions()) {
        names.push_back(a->isSeparator() ? QStringLiteral("|") : a->text());
    }
    EXPECT_EQ(names,
              (std::vector<QString>{"pink", "beige", "green", "blue-green", "blue-violet", "violet",
                                    "gray", "white(default)", "black", "|", "Custom"}));
    m->carry_out(find(*backgrounds, "green"));
    // This menu is never opened, so its closing step is called by hand. The events are processed
    // afterwards so that pending repaints are done before the cells are looked at.
    m->about_to_hide();
    QApplication::processEvents();
    // A saturation of 25 out of 255 makes this a pale green: red and blue are about 240 x (1 - 25
    // / 255) = 216, green is 240.
    const QColor green = QColor::fromHsv(120, 25, 240);
    for (const auto& s : two) {
        EXPECT_EQ(s->info().sig_bg_color, (model::Color{green.red(), green.green(), green.blue()}));
        widgets::QGraph* c = table->get_graphwidget(s);
        const QImage shot = c->grab().toImage();
        // Top right of the graph area: no trace there.
        EXPECT_EQ(shot.pixelColor(c->width() - 3, 2).rgb(), green.rgb()) << s->name();
    }
    EXPECT_NE(sig("flat")->info().sig_bg_color,
              (model::Color{green.red(), green.green(), green.blue()}));
}

TEST_F(RmenuTest, PluginEntriesOnlyWhenOfferedAndSeeTheSelection) {
    EXPECT_EQ(find(*menu(sel({"ramp"})), "Count"), nullptr);
    std::vector<SignalPtr> seen;
    // Set before the menu is built. The first entry reads plugin_selection only when it runs, so
    // it sees the signals the menu passed on while being built.
    commands.plugins = {
        {"Count", {}, [&] { seen = commands.plugin_selection; }},
        {"Broken", {}, [] { throw ValueError("plug-in bug"); }},
    };
    const std::vector<SignalPtr> two = sel({"bits", "flat"});
    const auto m = menu(two);
    // Already filled although no entry has been chosen: the constructor asks for the plug-in
    // entries.
    EXPECT_EQ(commands.plugin_selection, two);
    const std::vector<QString> entries = shown(*m);
    const auto hide = std::find(entries.begin(), entries.end(), "&Hide");
    ASSERT_NE(hide, entries.end());
    // Plug-in entries form a group of their own right after "&Hide", with one separator on each
    // side. Without plug-ins a single separator stands there, followed by "&Delete".
    EXPECT_EQ(std::vector<QString>(hide + 1, hide + 5),
              (std::vector<QString>{"|", "Count", "Broken", "|"}));
    m->carry_out(find(*m, "Count"));
    EXPECT_EQ(seen, two);
    // A failing entry is logged with its traceback and goes no further.
    test::LogCapture logs;
    m->carry_out(find(*m, "Broken"));
    bool reported = false;
    for (const auto& r : logs.records()) {
        if (r.logger == "plugin" && r.level == log::Level::Error) {
            // One record has to hold both parts: the message names the entry, and the error text
            // names the exception's type and its message.
            reported = r.message == "plugin action \"Broken\" failed" &&
                       r.error.find("ValueError: plug-in bug") != std::string::npos;
        }
    }
    EXPECT_TRUE(reported);
}

// A list of another file's signals (the add-signal selection) gets nothing that changes signals.
TEST_F(RmenuTest, SignalsNotInTheViewGetNothingThatChangesThem) {
    commands.plugins = {{"Count", {}, [] {}}};
    // These signals have the same names as loaded ones but are other objects, so the menu cannot
    // decide by name whether they are in the view.
    model::SignalContainer other = test::small_signals();
    const std::vector<SignalPtr> strangers{other.get("ramp"), other.get("flat")};
    const auto m = menu(strangers);
    EXPECT_FALSE(m->in_view());
    // What would change the signals or needs them in the view is disabled rather than left out, so
    // the entries keep their places. Compare, the export and the plots stay available.
    EXPECT_EQ(shown(*m),
              (std::vector<QString>{"&Edit (off)", "Data &View (off)", "Threshold (off)",
                                    "Shift (off)", "Compare", "&Hide (off)", "|", "&Delete (off)",
                                    "&export >", "|", "Show in &QCustomPlot", "QCustomPlot FFT",
                                    "Show XY in &QCustomPlot", "|", "SigColor > (off)",
                                    "BackColor > (off)", "|", "Properties (off)"}));
    EXPECT_TRUE(commands.plugin_selection.empty()) << "plug-ins were not asked";
    // Disabled entries carry out nothing even when handed in.
    m->carry_out(find(*m, "&Hide"));
    // Hiding is the probe because its effect can be read from the signal itself, without the
    // table.
    EXPECT_FALSE(strangers[0]->hidden());
}

TEST_F(RmenuTest, NothingSelectedShowsNothing) {
    const auto m = menu({});
    EXPECT_TRUE(m->selected().empty());
    EXPECT_TRUE(m->actions().isEmpty());
    // Opening an empty menu would wait for a choice that nobody makes, and the test would hang.
    m->exec_at(QPoint(10, 10)); // returns at once
    // Without a given list the table's selection is used.
    table->get_item(sig("bits"))->setSelected(true);
    // An empty list means "use the table's selection". The first menu stayed empty only because no
    // row was selected then either.
    EXPECT_EQ(menu({})->selected(), sel({"bits"}));
}

// Shown modally: the chosen entry is carried out before the call returns, and an entry
// chosen in a submenu too.
TEST_F(RmenuTest, ShownMenuCarriesOutTheChoice) {
    // Queued before the menu opens, because rmenu() blocks. The timer fires inside the menu's own
    // event loop, where the menu is the active popup.
    QTimer::singleShot(0, [] {
        auto* top = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(top, nullptr);
        QAction* shift = find(*top, "Shift");
        ASSERT_NE(shift, nullptr);
        // Return triggers the active entry, so Shift has to be made active before the key is sent.
        top->setActiveAction(shift);
        QTest::keyClick(top, Qt::Key_Return);
    });
    widgets::rmenu(table, &view, sel({"ramp"}), {&commands, &commands, &commands},
                   table->mapToGlobal(QPoint(20, 20)));
    ASSERT_EQ(commands.calls.size(), 1u);
    EXPECT_EQ(commands.calls[0].first, "shift");
}

} // namespace
