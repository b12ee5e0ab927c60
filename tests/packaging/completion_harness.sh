# The checks that the bash and fish completion tests share; the test defines `offered LINE`
# (the candidates its shell offers for the command line up to the cursor, sorted, on one
# line) and sources this file.

# The files and folders the file-name cases expect, in the current folder.
completion_fixture_files() {
  touch a.qvnoise b.json c.wav d.flac e.ogg f.qvvoice g.txt H.WAV i.oga J.Json -- -x.qvnoise
  mkdir sub
  touch sub/k.qvnoise sub/l.txt
}

failures=0
check() {
  local line=$1 expected=$2 got
  got=$(offered "$line")
  if [[ $got != "$expected" ]]; then
    echo "FAIL: '$line' offered [$got], expected [$expected]"
    failures=$((failures + 1))
  fi
}

# Every option of the usage text is offered for its command: the options on the lines from
# "  murmelnoise-cli COMMAND" up to the next command or the end of the command list.
check_usage_options() {
  local cli=$1 line command option got
  declare -A usage_options=()
  command=""
  while IFS= read -r line; do
    if [[ $line =~ ^\ \ murmelnoise-cli\ ([a-z]+)\  ]]; then
      command=${BASH_REMATCH[1]}
    elif [[ $line != " "* ]]; then
      command=""
    fi
    [[ -n $command ]] && usage_options[$command]+=" $(grep -o -- '--[a-z][a-z-]*' <<<"$line" | tr '\n' ' ')"
  done < <("$cli" --help)
  ((${#usage_options[@]} == 7)) || { echo "FAIL: ${#usage_options[@]} commands in the usage of $cli"; failures=$((failures + 1)); }
  for command in "${!usage_options[@]}"; do
    got=$(offered "murmelnoise-cli $command --" | tr ' ' '\n')
    for option in $(tr ' ' '\n' <<<"${usage_options[$command]}" | LC_ALL=C sort -u); do
      grep -qx -- "$option" <<<"$got" || {
        echo "FAIL: $command: --help shows $option, the completion does not offer it"
        failures=$((failures + 1))
      }
    done
  done
}

# Ends the test: exit 1 when any check failed.
finish_checks() {
  if ((failures)); then
    echo "$failures failed"
    exit 1
  fi
  echo "all completions as expected"
}
