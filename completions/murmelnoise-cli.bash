# bash completion for murmelnoise-cli: commands, options, the values of --channels, --rate,
# --bits and --device, the preset names (asked of the program, so that every preset it holds is
# offered), and file names of the types each command reads or writes.
# Installed into bash-completion's completions folder as "murmelnoise-cli".

# Files whose extension is one of "wav|ogg|..." in any case (as the program takes them), and
# folders: _filedir itself knows only all lower and all upper case.
_murmelnoise_cli_files() {
    local types=$1 pattern="" c i
    for ((i = 0; i < ${#types}; i++)); do
        c=${types:i:1}
        if [[ $c == [a-z] ]]; then
            pattern+="[$c${c^^}]"
        else
            pattern+=$c
        fi
    done
    _filedir "@($pattern)"
}

_murmelnoise_cli() {
    local cur prev words cword split
    _init_completion -s || return

    if ((cword == 1)); then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--help --version -h -V' -- "$cur"))
        else
            COMPREPLY=($(compgen -W 'build info json match play preset random' -- "$cur"))
        fi
        return
    fi

    local command=${words[1]}
    local options
    case $command in
        build) options='--out-dir --channels --rate --bits --help' ;;
        play) options='--device --channels --rate --bits --buffer --help' ;;
        match) options='--evaluations --seconds --seed --start --threads --help' ;;
        random) options='--seed --help' ;;
        preset) options='--list --help' ;;
        info | json) options='--help' ;;
        *) return ;;
    esac

    # The value of an option ("--rate 22050" or "--rate=22050").
    case $prev in
        --channels)
            COMPREPLY=($(compgen -W '1 2' -- "$cur"))
            return
            ;;
        --rate)
            # build takes any rate from 8000 to 192000 Hz: the usual ones are offered.
            if [[ $command == build ]]; then
                COMPREPLY=($(compgen -W '8000 11025 16000 22050 32000 44100 48000 88200 96000 192000' -- "$cur"))
            else
                COMPREPLY=($(compgen -W '11025 22050 44100' -- "$cur"))
            fi
            return
            ;;
        --bits)
            if [[ $command == build ]]; then
                COMPREPLY=($(compgen -W '8 16 32' -- "$cur"))
            else
                COMPREPLY=($(compgen -W '8 16' -- "$cur"))
            fi
            return
            ;;
        --device)
            COMPREPLY=($(compgen -W '0 1' -- "$cur"))
            return
            ;;
        --out-dir)
            _filedir -d
            return
            ;;
        --start)
            _murmelnoise_cli_files 'qvnoise|json'
            return
            ;;
        --seed | --buffer | --evaluations | --seconds | --threads)
            return
            ;;
    esac
    $split && return

    # The words before this one: files given so far, --out-dir, and whether -- ended the options.
    local i word files=0 out_dir=false ended=false listing=false
    for ((i = 2; i < cword; i++)); do
        word=${words[i]}
        if $ended; then
            ((files++))
            continue
        fi
        case $word in
            --) ended=true ;;
            --out-dir) out_dir=true ;&
            --channels | --rate | --bits | --device | --seed | --buffer | --evaluations | \
                --seconds | --start | --threads) ((i++)) ;;
            --out-dir=*) out_dir=true ;;
            --list) listing=true ;;
            -*) ;;
            *) ((files++)) ;;
        esac
    done

    if ! $ended && [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options --" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    case $command in
        build)
            if $out_dir || ((files == 0)); then
                _murmelnoise_cli_files 'qvnoise|json'
            elif ((files == 1)); then
                _murmelnoise_cli_files 'wav|flac|ogg|oga'
            fi
            ;;
        info) ((files == 0)) && _murmelnoise_cli_files 'wav|flac|ogg|oga|qvvoice|qvnoise|json' ;;
        play) ((files == 0)) && _murmelnoise_cli_files 'wav|flac|ogg|oga|qvvoice|qvnoise|json' ;;
        json) ((files == 0)) && _murmelnoise_cli_files 'qvnoise|json' ;;
        match)
            if ((files == 0)); then
                _murmelnoise_cli_files 'wav|flac|ogg|oga'
            elif ((files == 1)); then
                _murmelnoise_cli_files qvnoise
            fi
            ;;
        random) ((files == 0)) && _murmelnoise_cli_files qvnoise ;;
        preset)
            if $listing; then
                return
            elif ((files == 0)); then
                COMPREPLY=($(compgen -W "$("${words[0]}" preset --list 2>/dev/null)" -- "$cur"))
            elif ((files == 1)); then
                _murmelnoise_cli_files 'qvnoise|json'
            fi
            ;;
    esac
} &&
    complete -F _murmelnoise_cli murmelnoise-cli
