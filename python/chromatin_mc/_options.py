"""Keyword arguments of the module from the programs' own option tables.

Every named option of fibreprep and fibresim that a Python caller may give
(a condition such as --salt or --temperature, --generator, --data) is a
keyword argument: its name without the dashes and with '_' for '-'. A new
option of the programs is a keyword argument here without a change.
"""

from . import _core

# Options that the module's own arguments or functions stand for.
_NOT_KEYWORDS = {
    "chainsim": {"--moves", "--sample-every"},
    "fibresim": {"--continue"},
    "fibreprep": {"--nrl", "--nucleosomes", "--linker-seed", "--unit", "--flank",
                  "--system-only", "--thermal-start", "--seed"},
}


def _table(program):
    """{keyword: (option, takes a value)} of a program."""
    table = {}
    for name, placeholder, _help in _core.options(program):
        if name in _NOT_KEYWORDS[program]:
            continue
        table[name[2:].replace("-", "_")] = (name, bool(placeholder))
    return table


def keywords(program):
    """The keyword arguments a program takes, with the help of each."""
    return {name[2:].replace("-", "_"): help_text
            for name, _placeholder, help_text in _core.options(program)
            if name not in _NOT_KEYWORDS[program]}


def command_options(program, chosen):
    """The command-line options of `program` for the keyword arguments
    `chosen` that it takes (None leaves an option out, True gives a flag)."""
    table = _table(program)
    args = []
    for key, value in chosen.items():
        if key not in table or value is None:
            continue
        option, takes_value = table[key]
        if not takes_value:
            if value is True:
                args.append(option)
            elif value is not False:
                raise TypeError(f"{key}: expected True or False, found {value!r}")
            continue
        args.append(f"{option}={_text(value)}")
    return args


def check_keywords(chosen, programs):
    """Raises TypeError for a keyword that none of `programs` takes."""
    known = set()
    for program in programs:
        known |= set(_table(program))
    unknown = sorted(set(chosen) - known)
    if unknown:
        raise TypeError(f"unknown keyword argument {unknown[0]!r} (the conditions and options "
                        f"taken: {', '.join(sorted(known))})")


def _text(value):
    if isinstance(value, bool):
        raise TypeError(f"expected a number or a text, found {value!r}")
    if isinstance(value, float):
        return repr(value)
    return str(value)
