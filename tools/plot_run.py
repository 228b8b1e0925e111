#!/usr/bin/python3
"""Figures of a fibre run analysed by fibreanalyze.

    /usr/bin/python3 tools/plot_run.py <output directory>

Reads <output directory>/analysis/{observables,summary,contacts,frames}.tsv
and the base-pair file of the final state, and writes into analysis/:
  traces.png    energy, sedimentation coefficient, radius of gyration and
                acceptance over the run, the equilibration cut marked
  contacts.png  the nucleosome contact frequencies
  fibre.png     the final fibre in 3-D: linker DNA as a line, nucleosomes as
                discs oriented by their fitted frames
Every figure is drawn under a temporary name beside its final name and
renamed when complete, so an earlier figure stays whole until replaced.
Needs the Debian packages python3-matplotlib and python3-numpy.
"""
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from mpl_toolkits.mplot3d.art3d import Poly3DCollection  # noqa: E402

# Nucleosome core as drawn: a disc of 5.5 nm radius and 5.7 nm height (angstrom).
CORE_RADIUS = 55.0
CORE_HEIGHT = 57.0
DPI = 90


def fail(message):
    sys.stderr.write("plot_run.py: %s\n" % message)
    sys.exit(1)


def read_table(path):
    """A TSV file with a header as a dict of column name -> array (strings kept for 'observable')."""
    try:
        with open(path) as f:
            header = f.readline().rstrip("\n").split("\t")
            rows = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    except OSError as e:
        fail("%s: %s (run fibreanalyze first)" % (path, e.strerror))
    columns = {}
    for k, name in enumerate(header):
        values = [r[k] for r in rows]
        try:
            columns[name] = np.array([float(v) for v in values])
        except ValueError:
            columns[name] = np.array(values)
    return columns


def read_xyz(path):
    try:
        with open(path) as f:
            count = int(f.readline())
            f.readline()
            points = np.array([[float(v) for v in f.readline().split()[1:4]] for _ in range(count)])
    except (OSError, ValueError, IndexError) as e:
        fail("%s: not a readable XYZ file (%s)" % (path, e))
    return points


def read_frame(root, frame, nucleosomes):
    """The base-pair origins (angstrom) of a frame of the run's trajectory: a
    run with compact outputs keeps its snapshots there alone."""
    path = os.path.join(root, "output_pos", "traj_000000.xtc")
    try:
        import warnings
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            from MDAnalysis.lib.formats.libmdaxdr import XTCFile
        with XTCFile(path) as xtc:
            xtc.seek(frame)
            x = np.array(xtc.read().x, dtype=float) * 10.0
    except ImportError:
        fail("%s: snapshot %d is a frame of the trajectory alone (compact outputs); drawing it "
             "needs MDAnalysis (Debian python3-mdanalysis)" % (path, frame))
    except (OSError, RuntimeError, EOFError, IndexError) as e:
        fail("%s: frame %d cannot be read (%s)" % (path, frame, e))
    return x[:len(x) - nucleosomes]


def save(fig, path):
    """Saves a figure as a PNG with a palette of 256 colours (small files)."""
    fig.canvas.draw()
    image = np.asarray(fig.canvas.buffer_rgba())[:, :, :3]
    try:
        from PIL import Image
    except ImportError:
        fig.savefig(path, dpi=DPI, format="png")
    else:
        Image.fromarray(image).quantize(256).save(path, format="PNG", optimize=True)
    plt.close(fig)


def write_figure(path, draw):
    """Draws a figure with draw(file name) under a temporary name in the
    directory of `path` and renames it to `path` when complete; a figure
    that cannot be written leaves no temporary and the earlier file."""
    directory, name = os.path.split(path)
    temporary = os.path.join(directory, ".%s.%d.tmp" % (name, os.getpid()))
    try:
        draw(temporary)
        os.replace(temporary, path)
    except BaseException as e:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        if isinstance(e, OSError):
            fail("%s: cannot write file: %s" % (path, e.strerror or e))
        raise


def plot_traces(obs, summary, out):
    rows = {name: k for k, name in enumerate(summary["observable"])}
    # Against the move index; against the snapshot number when the run has
    # no energy table yet (no move indices).
    if np.all(np.isfinite(obs["move"])):
        move, cut, xlabel = obs["move"], float(summary["cut_move"][0]), "Monte Carlo move"
    else:
        move, cut, xlabel = obs["snapshot"], float(summary["cut_snapshot"][0]), "snapshot"
    panels = [
        ("e_total", "total energy (eV)"),
        ("sed_coeff", "sedimentation coefficient (S)"),
        ("rg_nucl", "radius of gyration of the\nnucleosome centres (\u00c5)"),
        ("acceptance", "acceptance between\nsnapshots"),
    ]
    marker = "." if len(move) < 100 else None
    fig, axes = plt.subplots(len(panels), 1, figsize=(7.5, 8.0), sharex=True, dpi=DPI)
    for ax, (name, label) in zip(axes, panels):
        ax.plot(move, obs[name], color="#1f4e79", lw=1.0, marker=marker, ms=3)
        if not np.any(np.isfinite(obs[name])):
            ax.text(0.5, 0.5, "no values (the run has not written its energy table yet)",
                    transform=ax.transAxes, ha="center", va="center", fontsize=9, color="0.4")
            ax.set_yticks([])
        ax.axvspan(move[0], cut, color="0.85", lw=0)
        ax.axvline(cut, color="#c0392b", ls="--", lw=1.2)
        if name in rows and np.isfinite(summary["mean"][rows[name]]):
            k = rows[name]
            mean, se = summary["mean"][k], summary["se"][k]
            ax.axhline(mean, color="#c0392b", lw=0.8)
            ax.axhspan(mean - se, mean + se, xmin=0, xmax=1, color="#c0392b", alpha=0.15, lw=0)
        ax.set_ylabel(label, fontsize=9)
        ax.tick_params(labelsize=8)
        ax.grid(alpha=0.3)
    axes[0].set_title(
        "equilibration cut at %s %d (grey: discarded); line: mean \u00b1 standard error after it"
        % (xlabel.split()[-1], cut), fontsize=9)
    axes[-1].set_xlabel(xlabel, fontsize=9)
    fig.tight_layout()
    save(fig, out)


def plot_contacts(contacts, out):
    names = [k for k in contacts if k != "nucleosome"]
    m = np.array([contacts[k] for k in names]).T
    fig, ax = plt.subplots(figsize=(5.2, 4.4), dpi=DPI)
    image = ax.imshow(m, cmap="magma_r", vmin=0, vmax=1, origin="upper")
    # Every nucleosome labelled on short fibres, a few round numbers on long ones.
    step = max(1, int(np.ceil(len(names) / 24.0)))
    ticks = range(0, len(names), step)
    ax.set_xticks(ticks)
    ax.set_yticks(ticks)
    ax.set_xticklabels([names[k] for k in ticks], fontsize=7)
    ax.set_yticklabels([names[k] for k in ticks], fontsize=7)
    ax.set_xlabel("nucleosome", fontsize=9)
    ax.set_ylabel("nucleosome", fontsize=9)
    ax.set_title("contact frequency (centres within 11 nm)", fontsize=9)
    bar = fig.colorbar(image, ax=ax, shrink=0.85)
    bar.set_label("fraction of the snapshots after the cut", fontsize=8)
    bar.ax.tick_params(labelsize=7)
    fig.tight_layout()
    save(fig, out)


def disc_faces(centre, axis, dyad, segments=24):
    """Polygons of a closed cylinder about `axis`: two faces and the side."""
    third = np.cross(axis, dyad)
    angles = np.linspace(0, 2 * np.pi, segments, endpoint=False)
    ring = np.array([CORE_RADIUS * (np.cos(a) * dyad + np.sin(a) * third) for a in angles])
    top = centre + 0.5 * CORE_HEIGHT * axis + ring
    bottom = centre - 0.5 * CORE_HEIGHT * axis + ring
    faces = [top, bottom]
    for k in range(segments):
        j = (k + 1) % segments
        faces.append(np.array([top[k], top[j], bottom[j], bottom[k]]))
    return faces


def plot_fibre(frames, bp, out):
    fig = plt.figure(figsize=(6.4, 6.4), dpi=DPI)
    ax = fig.add_subplot(projection="3d")
    first = frames["first_bp"].astype(int)
    in_core = np.zeros(len(bp), dtype=bool)
    for f in first:
        in_core[f:f + 147] = True
    # The cores: every face of every disc in one collection, so that they are
    # drawn back to front, shaded by a light from the viewer's upper left.
    light = np.array([-0.4, -0.5, 0.75])
    light /= np.linalg.norm(light)
    colours = plt.cm.viridis(np.linspace(0.05, 0.95, len(first)))
    faces, face_colours = [], []
    for i in range(len(first)):
        centre = np.array([frames["cx"][i], frames["cy"][i], frames["cz"][i]])
        axis = np.array([frames["ax"][i], frames["ay"][i], frames["az"][i]])
        dyad = np.array([frames["dx"][i], frames["dy"][i], frames["dz"][i]])
        for face in disc_faces(centre, axis, dyad):
            normal = np.cross(face[1] - face[0], face[2] - face[0])
            normal /= np.linalg.norm(normal)
            shade = 0.45 + 0.55 * abs(normal @ light)
            faces.append(face)
            face_colours.append(np.r_[colours[i][:3] * shade, 1.0])
    ax.add_collection3d(Poly3DCollection(faces, facecolors=face_colours, edgecolors="none"))
    # The linker DNA, one line per stretch between cores (joined to the cores' ends).
    start = None
    for k in range(len(bp) + 1):
        linker = k < len(bp) and not in_core[k]
        if linker and start is None:
            start = k
        elif not linker and start is not None:
            seg = bp[max(start - 1, 0):min(k + 1, len(bp))]
            ax.plot(seg[:, 0], seg[:, 1], seg[:, 2], color="#c0392b", lw=2.2, solid_capstyle="round")
            start = None
    # Look at the broad side of the fibre (along the direction of least spread).
    spread = np.linalg.eigh(np.cov((bp - bp.mean(axis=0)).T))[1]
    view = spread[:, 0]
    ax.view_init(elev=np.degrees(np.arcsin(np.clip(view[2], -1, 1))),
                 azim=np.degrees(np.arctan2(view[1], view[0])))
    # Equal scales on the three axes.
    lo, hi = bp.min(axis=0) - CORE_RADIUS, bp.max(axis=0) + CORE_RADIUS
    mid, half = 0.5 * (lo + hi), 0.5 * (hi - lo).max()
    ax.set_xlim(mid[0] - half, mid[0] + half)
    ax.set_ylim(mid[1] - half, mid[1] + half)
    ax.set_zlim(mid[2] - half, mid[2] + half)
    # A little smaller than the axes, so that no view cuts off a corner of the box.
    ax.set_box_aspect((1, 1, 1), zoom=0.88)
    for name in "xyz":
        getattr(ax, "set_%slabel" % name)("%s (\u00c5)" % name, fontsize=8)
    ax.tick_params(labelsize=7)
    state = int(frames["snapshot"][0])
    title = "final fibre" if state < 0 else "fibre at snapshot %d" % state
    cores = ("nucleosomes 0 to %d (dark to light)" % (len(first) - 1) if len(first) > 1
             else "%d nucleosome" % len(first))
    ax.set_title(title + ": linker DNA (red), " + cores, fontsize=9)
    fig.tight_layout()
    save(fig, out)


def main(argv):
    if len(argv) != 2 or argv[1] in ("-h", "--help"):
        sys.stderr.write("usage: plot_run.py <output directory>\n")
        return 0 if len(argv) == 2 else 1
    root = argv[1]
    analysis = os.path.join(root, "analysis")
    obs = read_table(os.path.join(analysis, "observables.tsv"))
    summary = read_table(os.path.join(analysis, "summary.tsv"))
    contacts = read_table(os.path.join(analysis, "contacts.tsv"))
    frames = read_table(os.path.join(analysis, "frames.tsv"))
    state = int(frames["snapshot"][0])
    cart = os.path.join(root, "output_cart",
                        "cart_000000.xyz" if state < 0 else "cart_000000_%06d.xyz" % state)
    bp = (read_xyz(cart) if state < 0 or os.path.exists(cart)
          else read_frame(root, state, len(frames["nucleosome"])))
    written = []
    for name, draw in (("traces.png", lambda p: plot_traces(obs, summary, p)),
                       ("contacts.png", lambda p: plot_contacts(contacts, p)),
                       ("fibre.png", lambda p: plot_fibre(frames, bp, p))):
        path = os.path.join(analysis, name)
        write_figure(path, draw)
        written.append(path)
    for path in written:
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
