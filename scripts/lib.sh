# Shell helpers shared by run.sh and the scripts in this folder (source it; bash only).

# wait_for SECONDS WHAT COMMAND...: runs COMMAND every 0.1 s until it succeeds; after SECONDS it
# ends the script with "WHAT did not happen within SECONDS s" followed by $wait_for_hint.
wait_for_hint=
wait_for() {
  local limit=$1 what=$2
  shift 2
  local end=$((SECONDS + limit))
  until "$@"; do
    if ((SECONDS >= end)); then
      echo "$what did not happen within $limit s${wait_for_hint:+; $wait_for_hint}" >&2
      exit 1
    fi
    sleep 0.1
  done
}
