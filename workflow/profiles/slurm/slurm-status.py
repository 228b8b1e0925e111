#!/usr/bin/python3
"""Job status for Snakemake's --cluster-status: one word on standard output,
running, success or failed, for the Slurm job id given as the argument.

Asks squeue first (pending and running jobs) and scontrol for jobs that have
left the queue but are still known to the controller (for MinJobAge after
they end), so no accounting daemon is needed. When the controller cannot be
reached the answer is running: Snakemake asks again a moment later.
"""
import subprocess
import sys

RUNNING = {"PENDING", "CONFIGURING", "RUNNING", "COMPLETING", "SUSPENDED", "REQUEUED",
           "REQUEUE_FED", "REQUEUE_HOLD", "RESIZING", "SIGNALING", "STAGE_OUT", "STOPPED",
           "RESV_DEL_HOLD"}
SUCCESS = {"COMPLETED"}


def run(args):
    try:
        done = subprocess.run(args, capture_output=True, text=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired):
        return None, ""
    return done.returncode, done.stdout + done.stderr


def state_of(job_id):
    """The job's state, None when the controller does not answer, '' when it does
    not know the job."""
    code, text = run(["squeue", "--noheader", "--jobs", job_id, "--states", "all",
                      "--format", "%T"])
    if code == 0 and text.strip():
        return text.split()[0]
    code, text = run(["scontrol", "--oneliner", "show", "job", job_id])
    if code == 0:
        for field in text.split():
            if field.startswith("JobState="):
                return field.split("=", 1)[1]
        return ""
    if "Invalid job id" in text:
        return ""
    return None


def status(job_id):
    state = state_of(job_id)
    if state is None or state in RUNNING:
        return "running"
    if state in SUCCESS:
        return "success"
    # FAILED, CANCELLED, TIMEOUT, OUT_OF_MEMORY, NODE_FAIL, PREEMPTED, BOOT_FAIL,
    # DEADLINE, or a job the controller no longer knows.
    return "failed"


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: slurm-status.py <Slurm job id>")
    # sbatch --parsable prints "<job id>;<cluster>" on a multi-cluster set-up.
    print(status(sys.argv[1].split(";")[0]))
