/*
 * Checks how errors cross between C++ and Python, in each direction and on a round trip. One
 * helper throws from a C++ function that Python calls and reports what an except clause sees; the
 * other runs Python source and catches the C++ type its error turns into. Each side is thus judged
 * by its receiver. The fixture holds the GIL for the whole test, which the Python objects made in
 * the bodies need.
 */
#include "scripting/python_error.h"

#include <functional>

#include "python_fixture.h"
#include "scripting/script_runner.h"

namespace orv::scripting {
namespace {

using test::PythonObjectTest;

class PythonErrorTest : public PythonObjectTest {
protected:
    // Runs `f` from Python and returns "<class name>|<str(exception)>" of what it raised.
    std::string raised_in_python(const std::function<void()>& f) {
        py::dict locals;
        locals["f"] = py::cpp_function(f);
        py::dict globals = builtins_namespace();
        // Run with globals alone, the def binds outcome there, where the lookup below finds it.
        // The module name in the result keeps a builtin class apart from one of the same name in
        // orvalis.
        py::exec(R"(
def outcome(f):
    try:
        f()
    except BaseException as e:
        return type(e).__module__ + "." + type(e).__name__ + "|" + str(e)
    return "nothing"
)",
                 globals);
        return py::str(globals["outcome"](locals["f"])).cast<std::string>();
    }

    struct Caught {
        std::string kind;
        std::string message;
        std::string traceback;
        std::string report;
    };

    // Runs Python source and returns what the C++ error it turned into says, when that error
    // is of the C++ kind Expected.
    template <class Expected>
    Caught caught_in_cpp(const std::string& source) {
        try {
            run_source(source, builtins_namespace(), py::dict());
        } catch (const Expected& e) {
            // Expected need not derive from PythonError: the cast goes by the dynamic type of the
            // caught object, so it also finds details carried by another of its bases.
            const auto* info = dynamic_cast<const PythonError*>(&e);
            if (info == nullptr) {
                ADD_FAILURE() << "no Python details in the error from: " << source;
                return {};
            }
            return {e.kind(), e.what(), info->traceback(), error_report(*info)};
        } catch (const std::exception& e) {
            // A mismatch is recorded without ending the test. The fatal ASSERT macros cannot be
            // used here, since they need a function that returns void.
            ADD_FAILURE() << "wrong kind " << e.what() << " from: " << source;
            return {};
        }
        ADD_FAILURE() << "no error from: " << source;
        return {};
    }
};

TEST_F(PythonErrorTest, CppErrorsBecomePythonExceptionsOfTheSameKind) {
    // Python's str() of a KeyError is the repr of its key, hence the quotes around x. A
    // SignalError puts its class name before the text, while a TimeSequenceError shows the text
    // alone.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[] { throw ValueError("bad value"); }, "builtins.ValueError|bad value"},
        {[] { throw TypeError("bad type"); }, "builtins.TypeError|bad type"},
        {[] { throw IndexError("bad index"); }, "builtins.IndexError|bad index"},
        {[] { throw KeyError("x"); }, "builtins.KeyError|'x'"},
        {[] { throw LookupError("not found"); }, "builtins.LookupError|not found"},
        {[] { throw NotImplementedError("later"); }, "builtins.NotImplementedError|later"},
        {[] { throw ZeroDivisionError("division by zero"); },
         "builtins.ZeroDivisionError|division by zero"},
        {[] { throw OSError("disk"); }, "builtins.OSError|disk"},
        {[] { throw SignalError("no signal"); }, "orvalis.SignalError|SignalError: no signal"},
        {[] { throw TimeSequenceError("no increment between 1 1"); },
         "orvalis.TimeSequenceError|no increment between 1 1"},
    };
    for (const auto& [thrower, expected] : cases) {
        EXPECT_EQ(raised_in_python(thrower), expected);
    }
}

// Only the offending bytes are replaced: \xff\xfe gives two marks, and \xc3 before "(" gives one
// and leaves the parenthesis, as "(" cannot continue the sequence. The valid pair \xc3\xa9 stays
// one character.
TEST_F(PythonErrorTest, MessagesQuotingBytesThatAreNotUtf8KeepTheirText) {
    // A damaged file's bytes quoted in a message arrive as U+FFFD, the rest as written.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[] { throw ValueError("line 3: unexpected '\xff\xfe' among the declarations"); },
         "builtins.ValueError|line 3: unexpected '\uFFFD\uFFFD' among the declarations"},
        {[] { throw SignalError("no signal \xc3("); },
         "orvalis.SignalError|SignalError: no signal \uFFFD("},
        {[] { throw KeyError("\x80"); }, "builtins.KeyError|'\uFFFD'"},
        {[] { throw ValueError("caf\xc3\xa9"); }, "builtins.ValueError|caf\u00e9"},
    };
    for (const auto& [thrower, expected] : cases) {
        EXPECT_EQ(raised_in_python(thrower), expected);
    }
}

TEST_F(PythonErrorTest, PythonExceptionsBecomeCppErrorsWithKindMessageAndTraceback) {
    const auto zero = caught_in_cpp<ZeroDivisionError>("x = 1\ny = x / 0\n");
    EXPECT_EQ(zero.kind, "ZeroDivisionError");
    EXPECT_EQ(zero.message, "division by zero");
    EXPECT_NE(zero.traceback.find("Traceback (most recent call last):"), std::string::npos);
    EXPECT_NE(zero.traceback.find("File \"<script>\", line 2"), std::string::npos);
    // The traceback ends without a newline, and the report is kind, blank, message, newline, then
    // that traceback.
    EXPECT_TRUE(zero.traceback.ends_with("ZeroDivisionError: division by zero"));
    EXPECT_EQ(zero.report, "ZeroDivisionError division by zero\n" + zero.traceback);

    EXPECT_EQ(caught_in_cpp<KeyError>("{}['k']").kind, "KeyError");
    // The catch type may be a base while kind keeps the name of the Python class: a KeyError is
    // caught as LookupError, a UnicodeDecodeError as ValueError and a FileNotFoundError as
    // OSError.
    EXPECT_EQ(caught_in_cpp<LookupError>("{}['k']").kind, "KeyError");
    EXPECT_EQ(caught_in_cpp<IndexError>("[][1]").kind, "IndexError");
    EXPECT_EQ(caught_in_cpp<ValueError>("int('x')").kind, "ValueError");
    EXPECT_EQ(caught_in_cpp<ValueError>("b'\\xff'.decode('utf-8')").kind, "UnicodeDecodeError");
    EXPECT_EQ(caught_in_cpp<TypeError>("len(1)").kind, "TypeError");
    EXPECT_EQ(caught_in_cpp<NotImplementedError>("raise NotImplementedError('x')").kind,
              "NotImplementedError");
    EXPECT_EQ(caught_in_cpp<OSError>("open('/nonexistent/x')").kind, "FileNotFoundError");
    const auto attribute = caught_in_cpp<Error>("None.x");
    EXPECT_EQ(attribute.kind, "AttributeError");
    EXPECT_EQ(attribute.message, "'NoneType' object has no attribute 'x'");
    // This error comes from compiling the source, before any statement of it has run.
    EXPECT_EQ(caught_in_cpp<Error>("x = (").kind, "SyntaxError");

    // The message of a SignalError is what it was raised with, without its text-form prefix.
    const auto signal =
        caught_in_cpp<SignalError>("import orvalis\nraise orvalis.SignalError('no')");
    EXPECT_EQ(signal.kind, "SignalError");
    EXPECT_EQ(signal.message, "no");
}

TEST_F(PythonErrorTest, ErrorFromPythonCrossesBackAsTheSameException) {
    py::dict globals = builtins_namespace();
    py::exec("class Custom(Exception):\n    pass\n"
             "def fail():\n    global raised\n    raised = Custom('mine')\n    raise raised\n",
             globals);
    const py::object fail = globals["fail"];
    // A C++ function that calls Python (as the file registry calls a Python reader) and lets
    // the error pass.
    globals["cpp_caller"] = py::cpp_function([fail] {
        try {
            fail();
        } catch (py::error_already_set& e) {
            throw_as_error(e);
        }
    });
    // If the error came back as another class, except Custom would not match and exec would throw.
    // A new Custom with the same text would match but fail the identity check.
    py::exec("try:\n    cpp_caller()\nexcept Custom as e:\n    same = e is raised\n", globals);
    EXPECT_TRUE(globals["same"].cast<bool>());
    // The C++ function holds `fail`, whose globals hold the function: a cycle Python's
    // collector cannot see through.
    globals.clear();
}

} // namespace
} // namespace orv::scripting
