#!/usr/bin/env zsh
# Drives the zsh completion of murmelnoise-cli through zsh's own completion system: an
# interactive zsh in a pseudo-terminal (zpty) loads the completion function from fpath with
# compinit, as an installed one is, gets the command line and a Tab, and every candidate that
# the system adds (compadd after its own matching against the word under the cursor) is
# recorded. Checks commands, options, option values and file names filtered by type; every
# option that `murmelnoise-cli --help` shows for a command must be offered for it.
#
#   test_zsh_completion.zsh COMPLETION_FILE MURMELNOISE_CLI
emulate -L zsh
setopt pipefail extendedglob
completion=${1:A}
cli=${2:A}
zmodload zsh/zpty || { print "zsh has no zpty module"; exit 1 }

# The completion asks the program for the preset names: the one under test.
path=(${cli:h} $path)
export PATH
presets=${(j: :)${(o)${(f)"$($cli preset --list)"}}}

work=$(mktemp -d) || exit 1
trap 'rm -rf -- $work' EXIT
mkdir $work/functions $work/files
cp -- $completion $work/functions/_murmelnoise-cli
cd $work/files || exit 1
touch a.qvnoise b.json c.wav d.flac e.ogg f.qvvoice g.txt H.WAV i.oga J.Json -- -x.qvnoise
mkdir sub
touch sub/k.qvnoise sub/l.txt

# What the shell in the pseudo-terminal runs before the Tab: compinit (its dump file made once),
# Tab bound to complete-word, compadd recording what it adds (calls that only ask for
# matches, -O/-A/-D, go straight through), and a mark that the completion is done.
cat >$work/setup.zsh <<SETUP
PS1='' RPS1='' KEYTIMEOUT=1
fpath=($work/functions \$fpath)
autoload -Uz compinit && compinit -u -d $work/zcompdump
zstyle ':completion:*' insert-tab false
bindkey '^I' complete-word
compadd() {
  if [[ \${@[1,(i)(-|--)]} == *-(O|A|D)\\ * ]]; then
    builtin compadd "\$@"
    return
  fi
  local -a added
  builtin compadd -O added "\$@"
  (( \$#added )) && print -rl -- \$added >>$work/offered
  builtin compadd "\$@"
}
murmel_done() { : >$work/done }
comppostfuncs=(murmel_done)
SETUP

failures=0

# Prints the candidates for the command line up to the cursor, sorted, on one line.
offered() {
  local line=$1 junk
  local -i waited=0
  rm -f -- $work/offered $work/done
  : >$work/offered
  zpty murmel zsh -f -i
  zpty -w murmel "source ${(q)work}/setup.zsh"
  zpty -w -n murmel "$line"$'\t'
  while [[ ! -e $work/done ]] && (( waited++ < 400 )); do
    zpty -r -t murmel junk
    sleep 0.025
  done
  zpty -d murmel
  if [[ ! -e $work/done ]]; then
    print -u2 "FAIL: '$line': the completion did not finish within 10 s"
    print -r -- "(no completion)"
    return
  fi
  print -r -- ${(j: :)${(uo)${(f)"$(<$work/offered)"}}}
}

check() {
  local line=$1 expected=$2 got
  got=$(LC_ALL=C offered $line)
  if [[ $got != $expected ]]; then
    print -r -- "FAIL: '$line' offered [$got], expected [$expected]"
    (( failures++ ))
  fi
}

# line up to the cursor                               expected, sorted
check "murmelnoise-cli "                              "--help --version -V -h build info json match play preset random"
check "murmelnoise-cli b"                             "build"
check "murmelnoise-cli -"                             "--help --version -V -h"
check "murmelnoise-cli build --ra"                    "--rate"
check "murmelnoise-cli build --rate "                 "11025 16000 192000 22050 32000 44100 48000 8000 88200 96000"
check "murmelnoise-cli build --rate=2"                "22050"
check "murmelnoise-cli build --rate="                 "11025 16000 192000 22050 32000 44100 48000 8000 88200 96000"
check "murmelnoise-cli build --channels "             "1 2"
check "murmelnoise-cli build a.qvnoise --bits "       "16 32 8"
check "murmelnoise-cli play --bits "                  "16 8"
check "murmelnoise-cli play c.wav --device "          "0 1"
check "murmelnoise-cli play --channels=1 --rate "     "11025 22050 44100"
check "murmelnoise-cli random --seed "                ""
check "murmelnoise-cli play --buffer "                ""
check "murmelnoise-cli play -"                        "--bits --buffer --channels --device --help --rate"
check "murmelnoise-cli random -"                      "--help --seed"
check "murmelnoise-cli build -"                       "--bits --channels --help --out-dir --rate"
# Files: designs first, then a sound file to write; folders to descend into.
check "murmelnoise-cli build "                        "-x.qvnoise J.Json a.qvnoise b.json sub"
check "murmelnoise-cli build sub/"                    "k.qvnoise"
check "murmelnoise-cli build a.qvnoise "              "H.WAV c.wav d.flac e.ogg i.oga sub"
check "murmelnoise-cli build --rate 22050 a.qvnoise " "H.WAV c.wav d.flac e.ogg i.oga sub"
# No file left to give: zsh offers the options instead.
check "murmelnoise-cli build a.qvnoise c.wav "        "--bits --channels --help --out-dir --rate"
check "murmelnoise-cli build --out-dir "              "sub"
check "murmelnoise-cli build --out-dir sub a.qvnoise " "-x.qvnoise J.Json a.qvnoise b.json sub"
check "murmelnoise-cli build --out-dir=sub b.json "   "-x.qvnoise J.Json a.qvnoise b.json sub"
check "murmelnoise-cli info "                         "-x.qvnoise H.WAV J.Json a.qvnoise b.json c.wav d.flac e.ogg f.qvvoice i.oga sub"
check "murmelnoise-cli play "                         "-x.qvnoise H.WAV J.Json a.qvnoise b.json c.wav d.flac e.ogg f.qvvoice i.oga sub"
check "murmelnoise-cli info c.wav "                   "--help"
check "murmelnoise-cli json "                         "-x.qvnoise J.Json a.qvnoise b.json sub"
check "murmelnoise-cli random "                       "-x.qvnoise a.qvnoise sub"
check "murmelnoise-cli random -- -"                   "-x.qvnoise"
check "murmelnoise-cli random -- "                    "-x.qvnoise a.qvnoise sub"
check "murmelnoise-cli match "                        "H.WAV c.wav d.flac e.ogg i.oga sub"
check "murmelnoise-cli match c.wav "                  "-x.qvnoise a.qvnoise sub"
check "murmelnoise-cli match --seed 3 c.wav "         "-x.qvnoise a.qvnoise sub"
check "murmelnoise-cli match c.wav a.qvnoise "        "--evaluations --help --seconds --seed --start --threads"
check "murmelnoise-cli nonsense "                     ""
# Presets: the program's names, then a design file to write.
check "murmelnoise-cli preset "                       "$presets"
check "murmelnoise-cli preset las"                    "laser"
check "murmelnoise-cli preset laser "                 "-x.qvnoise J.Json a.qvnoise b.json sub"
check "murmelnoise-cli preset -"                      "--help --list"
[[ " $presets " == *" laser "* ]] || { print -r -- "FAIL: no preset laser in [$presets]"; (( failures++ )) }

# Every option of the usage text is offered for its command: the options on the lines from
# "  murmelnoise-cli COMMAND" up to the next command or the end of the command list.
typeset -A usage_options
command=""
for line in ${(f)"$($cli --help)"}; do
  if [[ $line == (#b)"  murmelnoise-cli "([a-z]##)" "* ]]; then
    command=$match[1]
    usage_options[$command]=""
  elif [[ $line != " "* ]]; then
    command=""
  fi
  [[ -n $command ]] || continue
  for word in ${=${line//[^a-z-]/ }}; do
    [[ $word == --[a-z]* ]] && usage_options[$command]+=" $word"
  done
done
(( $#usage_options == 7 )) || { print "FAIL: $#usage_options commands in the usage of $cli"; (( failures++ )) }
for command in ${(k)usage_options}; do
  got=" $(LC_ALL=C offered "murmelnoise-cli $command --") "
  for option in ${(u)${=usage_options[$command]}}; do
    [[ $got == *" "$option" "* ]] || {
      print -r -- "FAIL: $command: --help shows $option, the completion does not offer it"
      (( failures++ ))
    }
  done
done

if (( failures )); then
  print "$failures failed"
  exit 1
fi
print "all completions as expected"
