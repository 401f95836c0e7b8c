// The Python side of lists that C++ objects own: a binary signal's transitions and the record
// lists (markers, annotations, expected results) of containers, signals and metadata. Python
// sees the owner's own list, not a copy; every change goes through the owner's primitives
// (bound with the owner's class).
#include <pybind11/eval.h>

#include "scripting/bindings.h"

namespace orv::scripting {

namespace {

// Python source of the list classes. _LiveList builds indexing, slicing, insertion and comparison
// on the primitives, and MutableSequence derives append, extend, pop and the like from those. A
// change to a slice edits a plain copy and hands the whole result to _replace, so the owner gets
// one new list, not a series of single edits. _plain() turns live items into ordinary values
// before they are stored or compared. A _TransitionPair holds the signal and an index, not the
// values: after an insertion or deletion in front of it, it shows whichever transition now stands
// at that index.
constexpr const char* live_lists_source = R"py(
import collections.abc as _abc


def _plain(value):
    if isinstance(value, (_LiveList, _TransitionPair)):
        return value._plain()
    return value


class _LiveList(_abc.MutableSequence):
    """A list owned by a C++ object, behaving as a Python list of its items. Subclasses give
    the primitives _count(), _value(i), _plain() (all values as a plain list, in one call),
    _put(i, v), _add(i, v), _remove(i) and _replace(items), and may give _item(i), what
    indexing returns (by default the value itself)."""

    __slots__ = ()

    def _item(self, i):
        return self._value(i)

    def _index(self, i):
        n = len(self)
        i = i.__index__()
        if i < 0:
            i += n
        if not 0 <= i < n:
            raise IndexError("list index out of range")
        return i

    def __len__(self):
        return self._count()

    def __getitem__(self, i):
        if isinstance(i, slice):
            return [self._item(k) for k in range(*i.indices(len(self)))]
        return self._item(self._index(i))

    def __setitem__(self, i, value):
        if isinstance(i, slice):
            data = self._plain()
            data[i] = [_plain(v) for v in value]
            self._replace(data)
        else:
            self._put(self._index(i), _plain(value))

    def __delitem__(self, i):
        if isinstance(i, slice):
            data = self._plain()
            del data[i]
            self._replace(data)
        else:
            self._remove(self._index(i))

    def insert(self, i, value):
        n = len(self)
        i = i.__index__()
        if i < 0:
            i = max(0, i + n)
        self._add(min(i, n), _plain(value))

    def __eq__(self, other):
        return self._plain() == _plain(other)

    def __add__(self, other):
        return self._plain() + [_plain(v) for v in other]

    def __radd__(self, other):
        return [_plain(v) for v in other] + self._plain()

    def copy(self):
        return self._plain()

    def __repr__(self):
        return repr(self._plain())


class _TransitionPair(_abc.Sequence):
    """One [step, level] pair of a binary signal, read and written in place."""

    __slots__ = ("_sig", "_index")

    def __init__(self, sig, index):
        self._sig = sig
        self._index = index

    def _plain(self):
        return list(self._sig._transition_get(self._index))

    def __len__(self):
        return 2

    def __getitem__(self, k):
        return self._plain()[k]

    def __setitem__(self, k, value):
        pair = self._plain()
        pair[k] = value
        if len(pair) != 2:
            raise ValueError("a transition is a pair [step, level]")
        self._sig._transition_set(self._index, pair)

    def __eq__(self, other):
        return self._plain() == _plain(other)

    def __repr__(self):
        return repr(self._plain())


class _TransitionList(_LiveList):
    """The transition list of a binary signal (the signal's own list, not a copy)."""

    __slots__ = ("_sig",)

    def __init__(self, sig):
        self._sig = sig

    def _count(self):
        return self._sig._transition_count()

    def _value(self, i):
        return list(self._sig._transition_get(i))

    def _plain(self):
        return self._sig._transition_all()

    def _item(self, i):
        return _TransitionPair(self._sig, i)

    def _put(self, i, value):
        self._sig._transition_set(i, value)

    def _add(self, i, value):
        self._sig._transition_insert(i, value)

    def _remove(self, i):
        self._sig._transition_delete(i)

    def _replace(self, items):
        self._sig.data = items


class _RecordList(_LiveList):
    """A list of records that a container, a signal or a signal's metadata owns: its markers,
    annotations or expected results. Marker items are values (a changed copy is put back by
    assigning it to its index); annotations and expected results are the owner's own records."""

    __slots__ = ("_owner", "_which")

    def __init__(self, owner, which):
        self._owner = owner
        self._which = which

    def _count(self):
        return _records_len(self._owner, self._which)

    def _value(self, i):
        return _records_get(self._owner, self._which, i)

    def _plain(self):
        return _records_all(self._owner, self._which)

    def _put(self, i, value):
        _records_set(self._owner, self._which, i, value)

    def _add(self, i, value):
        _records_insert(self._owner, self._which, i, value)

    def _remove(self, i):
        _records_delete(self._owner, self._which, i)

    def _replace(self, items):
        _records_assign(self._owner, self._which, items)
)py";

} // namespace

// Adds the list classes to `m`. When the source is changed, keep its index rules: _LiveList
// resolves positions itself before it calls a primitive. With three items, index -1 reaches _put
// or _remove as 2, and index 3 raises IndexError; insert clamps instead, so insert(-1, v) adds at
// 2 and insert(10, v) at 3. Reading a slice of a transition list gives live pairs, whereas copy()
// and + give plain values that no longer write to the signal.
void define_live_lists(pybind11::module_& m) {
    // The module's own dictionary serves as the globals, so the classes become attributes of the
    // module. Names such as _records_len are looked up there when a method runs, not when its
    // class is defined; they must be in the module before a list is first used. An exception in
    // the source leaves here as pybind11::error_already_set and ends define_module too.
    pybind11::exec(live_lists_source, m.attr("__dict__"));
}

} // namespace orv::scripting
