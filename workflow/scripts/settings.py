"""The settings of a study, read from the workflow's configuration and
checked, every one of them, before any job: the keys and their types, the
systems, and every value against the limits of the programs that will use it.

    settings.py [--config KEY=VALUE ...] STUDY.yaml ...

checks a study as the workflow would (workflow/config.yaml, then the study
files, then the --config values) and prints "configuration: ok", or one line
"configuration: <key>: <what is wrong>" with exit status 1.
"""
import sys

# Run as a script, it imports its neighbours without leaving compiled files.
sys.dont_write_bytecode = True

import math  # noqa: E402
import os  # noqa: E402
import stat  # noqa: E402
from dataclasses import dataclass  # noqa: E402
from typing import Optional  # noqa: E402

import study  # noqa: E402
import systems as system_configs  # noqa: E402
from systems import ConfigError, whole_number  # noqa: E402

KNOWN = ("bin", "data", "thousands", "chunks", "replicas", "seed", "start", "shared_start",
         "systems", "observables", "target_neff", "max_thousands", "x_axis", "outputs") + tuple(
             system_configs.CONDITIONS)

# The limits of the programs, as their code sets them:
# fibresim's thousands of iterations (mc/fibre/fibre_setup.hpp, kMaxThousands);
MAX_THOUSANDS = 10**12
# every input file is at most 100 MB (mc/base/parse.hpp, kMaxInputBytes): the
# positions file, and the linker sequence with its line end (within these the
# sizes of a fibre fit the ints the programs count them in);
MAX_INPUT_BYTES = 100 * 1024 * 1024
# fibreprep --nrl writes a regular array within these (mc/fibre/regular_array.*).
ARRAY_LIMITS = {"nrl": 100000, "nucleosomes": 1000000, "flank": 100000,
                "linker_seed": 2**63 - 1}
MAX_ARRAY_LINKER = 10_000_000
# The programs the workflow runs, and a limit of its own: a system's name is
# part of every path of its files.
PROGRAMS = ("fibreprep", "fibresim", "fibreanalyze")
MAX_NAME = 100


@dataclass
class Settings:
    bin: str
    data: str
    thousands: int
    chunks: int
    replicas: int
    seed: int
    start: str
    shared_start: bool
    systems: dict
    observables: list
    target_neff: int
    # Runs in chunks until converged (target_neff given), up to max_thousands.
    until_converged: bool
    max_thousands: Optional[int]
    x_axis: str
    # What every run writes (fibresim --outputs): compact unless the study
    # asks for all.
    outputs: str

    @property
    def output_options(self):
        return ["--outputs", self.outputs]

    @property
    def chunk_sizes(self):
        return system_configs.chunk_sizes(self.thousands, self.chunks)

    @property
    def series_keys(self):
        return [k for k in study.varied_keys(self.systems.values()) if k != self.x_axis]

    @property
    def table_keys(self):
        return study.table_keys(self.systems.values())


def at_most(value, key, limit):
    if value > limit:
        raise ConfigError(f"{key}: expected at most {limit} (the programs' limit), found {value}")
    return value


def flag(config, key, default):
    """A true or false setting. snakemake reads a --config value of true or
    false as text (only True and False as a truth value), so the words are
    taken as YAML in a study file takes them."""
    value = config.get(key, default)
    if isinstance(value, str) and value in ("true", "false"):
        return value == "true"
    if not isinstance(value, bool):
        raise ConfigError(f"{key}: expected true or false, found {value!r}")
    return value


def observables_of(config):
    names = config.get("observables", list(study.DEFAULT_OBSERVABLES))
    if not isinstance(names, list) or not names or not all(isinstance(o, str) for o in names):
        raise ConfigError(f"observables: expected a list of observables, found {names!r}")
    for name in names:
        if name not in study.OBSERVABLES:
            raise ConfigError(
                f"observables: unknown observable {name!r} (known: {', '.join(study.OBSERVABLES)})")
    if len(set(names)) != len(names):
        raise ConfigError(f"observables: an observable given twice in {names!r}")
    return names


def check_input_file(path, key):
    """The file is there, a regular file (not a FIFO or a device, which
    would block or never end) and within the programs' input limit; it is
    only looked at, not opened."""
    try:
        info = os.stat(path)
    except OSError as e:
        raise ConfigError(f"{key}: {path}: cannot be read ({e.strerror})")
    if not stat.S_ISREG(info.st_mode):
        raise ConfigError(f"{key}: {path}: expected a regular file")
    if info.st_size > MAX_INPUT_BYTES:
        raise ConfigError(f"{key}: {path}: expected a file of at most 100 MB (the programs' "
                          f"limit), found {info.st_size} bytes")
    if not os.access(path, os.R_OK):
        raise ConfigError(f"{key}: {path}: cannot be read (permission denied)")


def check_system_files(config):
    """The positions and linker files of the systems, before any is read."""
    entries = config.get("systems")
    if not isinstance(entries, list):
        return
    for index, entry in enumerate(entries):
        if not isinstance(entry, dict):
            continue
        name = entry.get("name", index)
        for key in ("positions", "linker"):
            if key in entry:
                check_input_file(str(entry[key]), f"systems[{name}].{key}")


def check_system_limits(system):
    """The system against the programs' limits; its files' positions
    against its linker as the programs check them."""
    where = f"systems[{system.name}]"
    if len(system.name) > MAX_NAME:
        raise ConfigError(f"{where}.name: expected at most {MAX_NAME} characters, "
                          f"found {len(system.name)}")
    if system.positions_file is None:
        for key, limit in ARRAY_LIMITS.items():
            value = getattr(system, key)
            if value is not None and value > limit:
                raise ConfigError(f"{where}.{key}: expected at most {limit} (the limit of "
                                  f"fibreprep --nrl), found {value}")
        if system.linker_length > MAX_ARRAY_LINKER:
            raise ConfigError(f"{where}: nrl, nucleosomes and flank make a linker of "
                              f"{system.linker_length} base pairs, above the {MAX_ARRAY_LINKER} "
                              "that fibreprep --nrl writes")
    else:
        positions = system_configs.read_positions(system.positions_file)
        steps = system.linker_length - 1
        for i, p in enumerate(positions, start=1):
            if not 2 <= p <= steps - 1:
                raise ConfigError(f"{where}.positions: {system.positions_file}: position {i} "
                                  f"expected between 2 and {steps - 1} (the linker has {steps} "
                                  f"steps), found {p}")
            if i > 1 and p <= positions[i - 2]:
                raise ConfigError(f"{where}.positions: {system.positions_file}: position {i} "
                                  f"expected above the one before it ({positions[i - 2]}), "
                                  f"found {p}")
        if system.nrl is not None and not math.isfinite(system.nrl):
            raise ConfigError(f"{where}.nrl: expected a finite number, found {system.nrl!r}")


def check_directories(bin_dir, data_dir):
    for program in PROGRAMS:
        path = os.path.join(bin_dir, program)
        if not (os.path.isfile(path) and os.access(path, os.X_OK)):
            raise ConfigError(f"bin: {path}: not an executable program (the programs are built "
                              "into build/bin by tools/build_programs.sh)")
    for name in system_configs.MODEL_FILES:
        check_input_file(os.path.join(data_dir, name), "data")


def read_settings(config, project):
    """The checked settings of a study; raises ConfigError naming the key."""
    for key in config:
        if key not in KNOWN:
            raise ConfigError(f"{key}: unknown setting (known: {', '.join(KNOWN)})")
    bin_dir = os.path.abspath(str(config.get("bin", os.path.join(project, "build", "bin"))))
    data_dir = os.path.abspath(str(config.get("data", os.path.join(project, "data"))))
    check_directories(bin_dir, data_dir)
    thousands = at_most(whole_number(config.get("thousands", 100), "thousands", 1), "thousands",
                        MAX_THOUSANDS)
    chunks = whole_number(config.get("chunks", 1), "chunks", 1)
    replicas = whole_number(config.get("replicas", 4), "replicas", 1)
    seed = whole_number(config.get("seed", 1), "seed", 0)
    start = config.get("start", "thermal")
    if start not in ("thermal", "equilibrium"):
        raise ConfigError(f"start: expected thermal or equilibrium, found {start!r}")
    # An equilibrium start is the same for every replica: it is made once.
    shared_start = flag(config, "shared_start", False) or start == "equilibrium"
    if chunks > thousands:
        raise ConfigError(f"chunks: {chunks} chunks of a run of {thousands} thousand iterations "
                          "would leave a chunk empty")

    until_converged = "target_neff" in config
    target_neff = whole_number(config.get("target_neff", study.DEFAULT_TARGET_NEFF),
                               "target_neff", 1)
    max_thousands = None
    if until_converged:
        if chunks != 1:
            raise ConfigError("chunks: not used with target_neff (each replica then runs in "
                              "chunks until it converges)")
        max_thousands = at_most(
            whole_number(config.get("max_thousands", min(10 * thousands, MAX_THOUSANDS)),
                         "max_thousands", thousands), "max_thousands", MAX_THOUSANDS)
    elif "max_thousands" in config:
        raise ConfigError("max_thousands: only used with target_neff")

    check_system_files(config)
    systems = {s.name: s for s in system_configs.systems_from_config(config)}
    for system in systems.values():
        check_system_limits(system)
    observables = observables_of(config)
    x_axis = config.get("x_axis", study.default_x_axis(systems.values()))
    if x_axis not in study.AXIS_KEYS:
        raise ConfigError(f"x_axis: expected one of {', '.join(study.AXIS_KEYS)}, "
                          f"found {x_axis!r}")
    if not any(k == x_axis for s in systems.values() for k in study.key_values(s)):
        raise ConfigError(f"x_axis: no system sets {x_axis}")
    outputs = config.get("outputs", "compact")
    if outputs not in ("compact", "all"):
        raise ConfigError(f"outputs: expected compact or all, found {outputs!r}")
    # A series of forces measures the extension: it is a key observable too.
    if x_axis == "force" and "extension" not in observables:
        observables = ["extension"] + observables
    return Settings(bin=bin_dir, data=data_dir, thousands=thousands, chunks=chunks,
                    replicas=replicas, seed=seed, start=start, shared_start=shared_start,
                    systems=systems, observables=observables, target_neff=target_neff,
                    until_converged=until_converged, max_thousands=max_thousands,
                    x_axis=x_axis, outputs=outputs)


def merged_config(study_files, overrides):
    """The configuration as snakemake makes it: workflow/config.yaml, then
    every study file (its keys replace those before), then key=value pairs
    (values read as YAML). A file that cannot be read or is not a mapping
    raises ConfigError naming it."""
    import yaml
    config = {}
    here = os.path.dirname(os.path.abspath(__file__))
    for path in [os.path.join(os.path.dirname(here), "config.yaml")] + study_files:
        try:
            with open(path) as f:
                values = yaml.safe_load(f)
        except OSError as e:
            raise ConfigError(f"{path}: cannot be read ({e.strerror})")
        except yaml.YAMLError as e:
            raise ConfigError(f"{path}: not YAML ({yaml_problem(e)})")
        if values is not None and not isinstance(values, dict):
            raise ConfigError(
                f"{path}: expected a mapping of settings, found {type(values).__name__}")
        config.update(values or {})
    for pair in overrides:
        key, _, value = pair.partition("=")
        try:
            config[key] = yaml.safe_load(value)
        except yaml.YAMLError as e:
            raise ConfigError(f"{key}: the --config value is not YAML ({yaml_problem(e)})")
    return config


def yaml_problem(error):
    """One line of a YAML error: what is wrong and the line it is on."""
    mark = getattr(error, "problem_mark", None)
    problem = getattr(error, "problem", None) or str(error).splitlines()[0]
    return f"{problem} at line {mark.line + 1}" if mark is not None else problem


USAGE = "usage: settings.py [--config KEY=VALUE ...] STUDY.yaml ..."


def main(argv):
    overrides, files = [], []
    args = iter(argv[1:])
    for a in args:
        if a in ("-h", "--help"):
            print(__doc__.rstrip())
            return 0
        if a == "--config":
            pair = next(args, None)
            if pair is None or "=" not in pair:
                print(f"settings.py: --config expects KEY=VALUE\n{USAGE}", file=sys.stderr)
                return 2
            overrides.append(pair)
        elif a.startswith("-"):
            print(f"settings.py: unknown option {a}\n{USAGE}", file=sys.stderr)
            return 2
        else:
            files.append(a)
    here = os.path.dirname(os.path.abspath(__file__))
    try:
        read_settings(merged_config(files, overrides), os.path.dirname(os.path.dirname(here)))
    except ConfigError as e:
        print(f"configuration: {e}")
        return 1
    print("configuration: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
