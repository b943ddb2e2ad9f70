#!/usr/bin/python3
"""Checks the structure of docs/kubernetes-job.yaml: the fields of an Indexed Job that the
command line's sharding relies on. Usage: kubernetes_manifest_test.py MANIFEST ORVEX_CLI"""
import subprocess
import sys

import yaml


# The keys of a Kubernetes object that are not its body.
OBJECT_HEADER_KEYS = ("apiVersion", "kind", "metadata", "status")


def body_of(kubernetes_object):
    """The body of a Kubernetes object (a Job, or a pod template): its one key besides the
    version, kind, metadata and status; empty when it has none, or more than one."""
    rest = [key for key in kubernetes_object if key not in OBJECT_HEADER_KEYS]
    return kubernetes_object[rest[0]] if len(rest) == 1 else {}


def main(manifest_path, cli):
    with open(manifest_path, encoding="utf-8") as f:
        documents = list(yaml.safe_load_all(f))
    problems = []

    def need(condition, what):
        if not condition:
            problems.append(what)

    need(len(documents) == 1, f"one document, not {len(documents)}")
    job = documents[0]
    need(job.get("apiVersion") == "batch/v1", "apiVersion batch/v1")
    need(job.get("kind") == "Job", "kind Job")
    need(job.get("metadata", {}).get("name"), "metadata.name")
    job_body = body_of(job)
    need(job_body.get("completionMode") == "Indexed", "the Job's completionMode Indexed: each pod gets its index")
    completions = job_body.get("completions")
    need(isinstance(completions, int) and completions > 0, "the Job's completions, a positive number")
    need(job_body.get("parallelism") == completions, "the Job's parallelism equal to its completions")
    need(isinstance(job_body.get("backoffLimit"), int), "the Job's backoffLimit")

    pod = body_of(job_body.get("template", {}))
    need(pod.get("restartPolicy") == "Never", "the pod template's restartPolicy Never")
    containers = pod.get("containers", [])
    need(len(containers) == 1, "one container")
    container = containers[0] if containers else {}
    need(container.get("command") == ["orvex-cli"], "the container runs orvex-cli")
    args = [str(a) for a in container.get("args", [])]
    for option in ("--files-from", "--skip-existing", "--keep-going", "--output-dir", "--report"):
        need(option in args, f"the argument {option}")
    if "--report" in args and args.index("--report") + 1 < len(args):
        need("$(INDEX)" in args[args.index("--report") + 1], "one report per index ($(INDEX))")

    env = {e.get("name"): e for e in container.get("env", [])}
    shard_count = env.get("ORVEX_SHARD_COUNT", {}).get("value")
    need(shard_count == str(completions), "ORVEX_SHARD_COUNT equal to the Job's completions")
    index_path = env.get("INDEX", {}).get("valueFrom", {}).get("fieldRef", {}).get("fieldPath", "")
    need("job-completion-index" in index_path, "INDEX from the pod's completion-index annotation")

    mounts = {m.get("name"): m.get("mountPath") for m in container.get("volumeMounts", [])}
    volumes = {v.get("name"): v for v in pod.get("volumes", [])}
    for name, path in mounts.items():
        need(name in volumes, f"a volume for the mount {name}")
        for option in ("--files-from", "--output-dir"):
            if option in args and args.index(option) + 1 < len(args):
                need(args[args.index(option) + 1].startswith(path + "/"), f"{option} under the mount {path}")

    # The arguments are the command line's own: every option it is given is one it knows.
    known = subprocess.run([cli, "--help"], capture_output=True, text=True, check=True).stdout
    for arg in args:
        if arg.startswith("--"):
            need(arg in known, f"orvex-cli knows {arg}")

    if problems:
        print(f"{manifest_path}: missing or wrong:", *problems, sep="\n  ")
        return 1
    print(f"{manifest_path}: an Indexed Job of {completions} pods, each taking its share")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
