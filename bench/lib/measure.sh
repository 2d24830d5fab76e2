# Sourced by the benchmark scripts. `measure LABEL COMMAND [JSON]` runs one command through
# "$invoke" `$runs` times, with the variables of the `measure_env` array (NAME=value) set for it, and
# prints the minimum, median and maximum wall time in ms.
measure_env=()

measure() {
  local label="$1"; shift
  local times=() start end
  for _ in $(seq "$runs"); do
    start="$(date +%s%N)"
    env "${measure_env[@]}" "$invoke" "$@" >/dev/null || true
    end="$(date +%s%N)"
    times+=("$(( (end - start) / 1000000 ))")
  done
  local sorted=($(printf '%s\n' "${times[@]}" | sort -n))
  printf '%-66s min %5d ms  median %5d ms  max %5d ms\n' "$label" "${sorted[0]}" "${sorted[$(( runs / 2 ))]}" \
    "${sorted[$(( runs - 1 ))]}"
}
