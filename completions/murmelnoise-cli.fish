# fish completion for murmelnoise-cli: commands, options, the values of --channels, --rate,
# --bits and --device, the preset names (asked of the program, so that every preset it holds is
# offered), and file names of the types each command reads or writes.
# Installed into share/fish/vendor_completions.d.

# True when the command (the first word after the program's name) is one of the arguments.
function __murmelnoise_cli_command_is
    set -l words (commandline -opc)
    set -q words[2]; and contains -- $words[2] $argv
end

# The file names fish would complete for the current word, only those whose extension is one
# of the arguments (any case), and folders to descend into.
function __murmelnoise_cli_files
    set -l token (commandline -ct)
    for line in (complete -C "__fish_command_without_completions $token")
        set -l file (string split -f1 -- \t $line)
        if string match -q -- '*/' $file
            echo $file
        else
            set -l extension (string lower -- (string match -r -- '\.[^./]*$' $file))
            contains -- "$extension" .$argv; and echo $file
        end
    end
end

# The files the command takes at the current word: how many it was given before it (the
# words that are not options nor their values, and every word after --) decides which.
function __murmelnoise_cli_arguments
    set -l words (commandline -opc)
    set -l command $words[2]
    set -l files 0
    set -l out_dir false
    set -l ended false
    set -l value false
    set -l listing false
    # A word that begins with "-" is an option, until -- ends them.
    set -l current (commandline -ct)
    for word in $words[3..-1]
        if $value
            set value false
        else if $ended
            set files (math $files + 1)
        else
            switch $word
                case --
                    set ended true
                case --out-dir
                    set out_dir true
                    set value true
                case --channels --rate --bits --device --seed --buffer --evaluations --seconds --start --threads
                    set value true
                case '--out-dir=*'
                    set out_dir true
                case --list
                    set listing true
                case '-*'
                case '*'
                    set files (math $files + 1)
            end
        end
    end
    if not $ended; and string match -q -- '-*' $current
        return
    end
    switch $command
        case build
            if $out_dir; or test $files -eq 0
                __murmelnoise_cli_files qvnoise json
            else if test $files -eq 1
                __murmelnoise_cli_files wav flac ogg oga
            end
        case info
            test $files -eq 0; and __murmelnoise_cli_files wav flac ogg oga qvvoice qvnoise json
        case play
            test $files -eq 0; and __murmelnoise_cli_files wav flac ogg oga qvvoice qvnoise json
        case json
            test $files -eq 0; and __murmelnoise_cli_files qvnoise json
        case match
            if test $files -eq 0
                __murmelnoise_cli_files wav flac ogg oga
            else if test $files -eq 1
                __murmelnoise_cli_files qvnoise
            end
        case random
            test $files -eq 0; and __murmelnoise_cli_files qvnoise
        case preset
            if $listing
                return
            else if test $files -eq 0
                command $words[1] preset --list 2>/dev/null
            else if test $files -eq 1
                __murmelnoise_cli_files qvnoise json
            end
    end
end

complete -c murmelnoise-cli -f
complete -c murmelnoise-cli -n __fish_use_subcommand -a build -d 'Synthesise a design into a WAV, FLAC or Ogg Vorbis file'
complete -c murmelnoise-cli -n __fish_use_subcommand -a info -d 'Describe a sound, voice or design file'
complete -c murmelnoise-cli -n __fish_use_subcommand -a json -d 'Print a design as JSON text'
complete -c murmelnoise-cli -n __fish_use_subcommand -a match -d 'Find the design that sounds like a recording'
complete -c murmelnoise-cli -n __fish_use_subcommand -a play -d 'Play a sound, voice or design file'
complete -c murmelnoise-cli -n __fish_use_subcommand -a preset -d 'Write a factory preset design'
complete -c murmelnoise-cli -n __fish_use_subcommand -a random -d 'Write a random design'
complete -c murmelnoise-cli -n __fish_use_subcommand -s h -l help -d 'Print the usage'
complete -c murmelnoise-cli -n __fish_use_subcommand -s V -l version -d 'Print the version'

complete -c murmelnoise-cli -n "__murmelnoise_cli_command_is build info json match play preset random" -l help -d 'Print the usage'
complete -c murmelnoise-cli -n "__murmelnoise_cli_command_is build play" -l channels -x -a '1 2' -d 'Mono or stereo'
# build takes any rate from 8000 to 192000 Hz (the usual ones are offered) and float samples.
complete -c murmelnoise-cli -n "__murmelnoise_cli_command_is build" -l rate -x -a '8000 11025 16000 22050 32000 44100 48000 88200 96000 192000' -d 'Sample rate in Hz'
complete -c murmelnoise-cli -n "__murmelnoise_cli_command_is build" -l bits -x -a '8 16 32' -d 'Bits per sample (32: float)'
complete -c murmelnoise-cli -n "__murmelnoise_cli_command_is play" -l rate -x -a '11025 22050 44100' -d 'Sample rate in Hz'
complete -c murmelnoise-cli -n "__murmelnoise_cli_command_is play" -l bits -x -a '8 16' -d 'Bits per sample'
complete -c murmelnoise-cli -n "__murmelnoise_cli_command_is preset" -l list -d 'Print the preset names'
complete -c murmelnoise-cli -n "__murmelnoise_cli_command_is build" -l out-dir -x -a '(__fish_complete_directories)' -d 'Folder the designs are built into'
complete -c murmelnoise-cli -n "__murmelnoise_cli_command_is play" -l device -x -a '0\tALSA 1\tSDL2' -d 'Sound output'
complete -c murmelnoise-cli -n "__murmelnoise_cli_command_is play" -l buffer -x -d 'Buffer length in seconds (0.01 to 1)'
complete -c murmelnoise-cli -n "__murmelnoise_cli_command_is random" -l seed -x -d 'Seed of the design'
complete -c murmelnoise-cli -n "__murmelnoise_cli_command_is match" -l evaluations -x -d 'Designs to try'
complete -c murmelnoise-cli -n "__murmelnoise_cli_command_is match" -l seconds -x -d 'Time to search'
complete -c murmelnoise-cli -n "__murmelnoise_cli_command_is match" -l seed -x -d 'Seed of the search'
complete -c murmelnoise-cli -n "__murmelnoise_cli_command_is match" -l start -r -a '(__murmelnoise_cli_files qvnoise json)' -d 'Design to search around first'
complete -c murmelnoise-cli -n "__murmelnoise_cli_command_is match" -l threads -x -d 'Worker threads'

complete -c murmelnoise-cli -n "__murmelnoise_cli_command_is build info json match play preset random" -a '(__murmelnoise_cli_arguments)'
