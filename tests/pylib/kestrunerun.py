"""Runs the built kestrune for the end-to-end tests, with no Python setting
of the caller's in its environment, and reads its transcript."""
import json
import os
import shutil
import subprocess
import tempfile

HEADING = "Traceback (innermost last):\r\n"


class Run(object):
    def __init__(self, status, stdout, stderr, records):
        self.status = status
        self.stdout = stdout
        self.stderr = stderr
        self.records = records

    def report(self):
        """The error report's text as shown, or None."""
        for record in self.records:
            if record.get("kind") == "dialog" and record["shown"]["caption"] == "Python Error":
                for control in record["shown"]["controls"]:
                    if control["id"] == 1001:
                        return control["text"]
        return None


def run(program, args, stdin="", answers=None, cwd=None, env_extra=None):
    folder = tempfile.mkdtemp(prefix="kestrune-run-")
    try:
        transcript = os.path.join(folder, "transcript")
        env = dict(os.environ)
        for name in ("PYTHONHOME", "PYTHONPATH", "KESTRUNE_ANSWERS", "KESTRUNE_CHECK",
                     "KESTRUNE_PROFILE", "KESTRUNE_CODEPAGE"):
            env.pop(name, None)
        env.update({"KESTRUNE_DISPLAY": "none", "KESTRUNE_TRANSCRIPT": transcript, "HOME": folder,
                    "XDG_CONFIG_HOME": os.path.join(folder, "config"),
                    "XDG_DATA_HOME": os.path.join(folder, "data"),
                    "XDG_CACHE_HOME": os.path.join(folder, "cache")})
        if answers is not None:
            env["KESTRUNE_ANSWERS"] = answers
        if env_extra:
            env.update(env_extra)
        p = subprocess.Popen([program] + list(args), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=env, cwd=cwd or folder)
        out, err = p.communicate(stdin)
        records = []
        if os.path.exists(transcript):
            records = [json.loads(line) for line in open(transcript) if line.strip()]
        return Run(p.returncode, out, err, records)
    finally:
        shutil.rmtree(folder)
