"""The systems of an ensemble study: their input files, seeds and sizes.

A system is either generated (a regular array: nucleosome repeat length
`nrl`, number of `nucleosomes`, and a linker made of a repeated `unit` or
drawn at random from a seed, whose files fibreprep --nrl writes) or given as
explicit `positions` and `linker` files. Every seed of a study is derived
from the study's `seed`, the system's name and the replica number, so the
same configuration repeats the whole study.

Positions follow the positions file convention of the programs: position p
puts a core between linker base pairs p - 1 and p. A regular array has
`flank` linker base pairs before the first core, nrl - 147 between
neighbouring cores and flank + 1 after the last (nrl 174, 12 nucleosomes and
flank 20 give the positions of examples/fibre12).
"""
import hashlib
import os
import re
from dataclasses import dataclass
from typing import Optional

CORE_BASE_PAIRS = 147
CORE_STEPS = CORE_BASE_PAIRS - 1
DEFAULT_FLANK = 20
NAME_PATTERN = r"[A-Za-z0-9][A-Za-z0-9_.-]*"
# Model data read by the programs from the working directory, by these names.
MODEL_FILES = ("stif_qfm1_k_avg_miniorb.dat", "stif_qfm1_di_k_avg_miniorb.dat",
               "conf_nucl_merge_plex_curves.dat", "seq_nucl_1kx5.dat")


class ConfigError(ValueError):
    """A configuration that cannot make a study; the text names the key."""


def derive_seed(study_seed, *parts):
    """A seed from 1 to 2^31 - 1 for one use within a study."""
    text = ":".join(str(p) for p in (study_seed,) + parts)
    value = int.from_bytes(hashlib.sha256(text.encode()).digest()[:8], "big")
    return value % (2**31 - 1) + 1


def regular_positions(nrl, nucleosomes, flank=DEFAULT_FLANK):
    """Positions of a regular array and the length of its linker sequence."""
    spacing = nrl - CORE_BASE_PAIRS
    positions = [flank + i * spacing for i in range(nucleosomes)]
    return positions, 2 * flank + (nucleosomes - 1) * spacing + 1


def write_complete(path, write):
    """Calls write(temporary) for a temporary name beside `path` and renames
    the file to `path` when complete; on any failure the temporary is removed
    and `path` keeps what it held."""
    temporary = f"{path}.tmp{os.getpid()}"
    try:
        write(temporary)
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def write_atomically(path, text):
    def write(temporary):
        with open(temporary, "w") as f:
            f.write(text)
    write_complete(path, write)


@dataclass
class System:
    name: str
    nucleosomes: int
    nrl: Optional[float]
    linker_length: int
    # Generated systems
    unit: Optional[str] = None
    linker_seed: Optional[int] = None
    flank: int = DEFAULT_FLANK
    # Systems from files
    positions_file: Optional[str] = None
    linker_file: Optional[str] = None
    # Conditions (None: the programs' default): monovalent salt in mM, the
    # temperature in K, the divisor of the elastic energy, the stretching
    # force in pN and the pseudo-random generator of the thermal starts and
    # the runs.
    salt: Optional[float] = None
    temperature: Optional[float] = None
    elastic_divisor: Optional[float] = None
    force: Optional[float] = None
    generator: Optional[str] = None

    def condition_options(self):
        """The options of fibreprep and fibresim for the system's conditions."""
        options = []
        if self.salt is not None:
            options += ["--salt", repr(self.salt / 1000)]
        if self.temperature is not None:
            options += ["--temperature", repr(float(self.temperature))]
        if self.elastic_divisor is not None:
            options += ["--elastic-divisor", repr(float(self.elastic_divisor))]
        if self.force is not None:
            options += ["--force", repr(float(self.force))]
        return options

    def generator_options(self):
        """The --generator option of fibreprep --thermal-start and fibresim
        for the system's generator (none for the programs' default)."""
        return [] if self.generator is None else ["--generator", self.generator]

    @property
    def fibre_steps(self):
        """Steps of the assembled fibre: the flexible steps (the linker's steps
        and one more per core) and the rigid steps of the cores."""
        return self.linker_length - 1 + self.nucleosomes + CORE_STEPS * self.nucleosomes

    @property
    def generated(self):
        """A regular array, whose files fibreprep writes."""
        return self.positions_file is None

    def array_options(self):
        """The fibreprep options that write the files of a generated system
        (positions.dat and linker.dat in its working directory)."""
        options = ["--nrl", str(self.nrl), "--nucleosomes", str(self.nucleosomes),
                   "--flank", str(self.flank)]
        if self.unit is not None:
            return options + ["--unit", self.unit]
        return options + ["--linker-seed", str(self.linker_seed)]

    def write_inputs(self, positions_path, linker_path):
        """Writes the positions and linker files of a system from files."""
        positions = read_positions(self.positions_file)
        linker = read_linker(self.linker_file)
        write_atomically(positions_path, " ".join(str(p) for p in positions) + "\n")
        write_atomically(linker_path, linker + "\n")


def read_positions(path):
    try:
        with open(path) as f:
            words = f.read().split()
    except OSError as e:
        raise ConfigError(f"{path}: cannot be read ({e.strerror})")
    if not words or not all(re.fullmatch(r"[0-9]+", w) for w in words):
        raise ConfigError(f"{path}: expected nucleosome positions (whole numbers)")
    return [int(w) for w in words]


def read_linker(path):
    try:
        with open(path) as f:
            sequence = "".join(f.read().split())
    except OSError as e:
        raise ConfigError(f"{path}: cannot be read ({e.strerror})")
    if not sequence or not re.fullmatch(r"[ACGTacgt]+", sequence):
        raise ConfigError(f"{path}: expected a linker sequence of A, C, G, T")
    return sequence.upper()


def whole_number(value, key, minimum):
    if isinstance(value, bool) or not isinstance(value, int) or value < minimum:
        raise ConfigError(f"{key}: expected a whole number of at least {minimum}, found {value!r}")
    return value


# The conditions a study or a system may set: the numbers with the programs'
# ranges (the salt in mM, the programs take mol/L), and the generator with
# the names the programs take.
NUMERIC_CONDITIONS = {"salt": (0.1, 2000.0), "temperature": (200.0, 400.0),
                      "elastic_divisor": (1.0, 1000.0), "force": (-1000.0, 1000.0)}
GENERATORS = ("rand", "xoshiro256**")
CONDITIONS = tuple(NUMERIC_CONDITIONS) + ("generator",)


def condition_value(value, key):
    name = key.rsplit(".", 1)[-1]
    if name == "generator":
        if not isinstance(value, str) or value not in GENERATORS:
            raise ConfigError(f"{key}: expected {' or '.join(GENERATORS)}, found {value!r}")
        return value
    low, high = NUMERIC_CONDITIONS[name]
    if isinstance(value, bool) or not isinstance(value, (int, float)) or not low <= value <= high:
        raise ConfigError(f"{key}: expected a number from {low:g} to {high:g}, found {value!r}")
    return value


def study_conditions(config):
    """The conditions the study sets for every system."""
    return {k: condition_value(config[k], k) for k in CONDITIONS if k in config}


def system_from_config(entry, index, study_seed, conditions=None):
    """One entry of the `systems` list (file names relative to the working
    directory); `conditions` are the study's, which the entry's replace."""
    system = system_entry(entry, index, study_seed)
    for key, value in (conditions or {}).items():
        setattr(system, key, value)
    for key in CONDITIONS:
        if key in entry:
            setattr(system, key, condition_value(entry[key], f"systems[{system.name}].{key}"))
    return system


def system_entry(entry, index, study_seed):
    where = f"systems[{index}]"
    if not isinstance(entry, dict):
        raise ConfigError(f"{where}: expected a mapping with name and nrl + nucleosomes or "
                          "positions + linker")
    name = entry.get("name")
    if not isinstance(name, str) or not re.fullmatch(NAME_PATTERN, name):
        raise ConfigError(f"{where}.name: expected a name of letters, digits, '_', '.', '-', "
                          f"found {name!r}")
    where = f"systems[{name}]"
    known = {"name", "nrl", "nucleosomes", "unit", "linker_seed", "flank", "positions",
             "linker"} | set(CONDITIONS)
    unknown = sorted(set(entry) - known)
    if unknown:
        raise ConfigError(f"{where}: unknown key {unknown[0]!r} (known: {', '.join(sorted(known))})")

    if "positions" in entry or "linker" in entry:
        if "positions" not in entry or "linker" not in entry:
            raise ConfigError(f"{where}: positions and linker go together")
        for key in ("unit", "linker_seed", "flank", "nucleosomes"):
            if key in entry:
                raise ConfigError(f"{where}.{key}: not used with positions and linker files")
        positions_file = str(entry["positions"])
        linker_file = str(entry["linker"])
        positions = read_positions(positions_file)
        linker = read_linker(linker_file)
        if "nrl" in entry:
            nrl = entry["nrl"]
            if isinstance(nrl, bool) or not isinstance(nrl, (int, float)):
                raise ConfigError(f"{where}.nrl: expected a number, found {nrl!r}")
        elif len(positions) > 1:
            nrl = CORE_BASE_PAIRS + (positions[-1] - positions[0]) / (len(positions) - 1)
        else:
            nrl = None
        return System(name=name, nucleosomes=len(positions), nrl=nrl,
                      linker_length=len(linker), positions_file=positions_file,
                      linker_file=linker_file)

    if "nrl" not in entry or "nucleosomes" not in entry:
        raise ConfigError(f"{where}: give nrl and nucleosomes, or positions and linker files")
    nrl = whole_number(entry["nrl"], f"{where}.nrl", CORE_BASE_PAIRS + 1)
    nucleosomes = whole_number(entry["nucleosomes"], f"{where}.nucleosomes", 1)
    flank = whole_number(entry.get("flank", DEFAULT_FLANK), f"{where}.flank", 2)
    unit = entry.get("unit")
    if unit is not None:
        if "linker_seed" in entry:
            raise ConfigError(f"{where}: give unit or linker_seed, not both")
        if not isinstance(unit, str) or not re.fullmatch(r"[ACGTacgt]+", unit):
            raise ConfigError(f"{where}.unit: expected a sequence of A, C, G, T, found {unit!r}")
        unit = unit.upper()
        linker_seed = None
    elif "linker_seed" in entry:
        linker_seed = whole_number(entry["linker_seed"], f"{where}.linker_seed", 0)
    else:
        linker_seed = derive_seed(study_seed, name, "linker")
    _, length = regular_positions(nrl, nucleosomes, flank)
    return System(name=name, nucleosomes=nucleosomes, nrl=nrl, linker_length=length, unit=unit,
                  linker_seed=linker_seed, flank=flank)


def systems_from_config(config):
    entries = config.get("systems")
    if not isinstance(entries, list) or not entries:
        raise ConfigError("systems: expected a list of systems")
    study_seed = whole_number(config.get("seed"), "seed", 0)
    conditions = study_conditions(config)
    systems = [system_from_config(e, i, study_seed, conditions) for i, e in enumerate(entries)]
    names = [s.name for s in systems]
    for name in names:
        if names.count(name) > 1:
            raise ConfigError(f"systems: the name {name!r} is given twice")
    return systems


def chunk_sizes(thousands, chunks):
    """Thousands of iterations of each chunk of a replica: as equal as can be,
    the larger ones first."""
    base, extra = divmod(thousands, chunks)
    return [base + (1 if i < extra else 0) for i in range(chunks)]
