# fish completion for murmelnoise-cli: commands, options, the values of --channels, --rate,
# --bits and --device, and file names of the types each command reads or writes.
# Installed into share/fish/vendor_completions.d.

set -l commands build info json play random

# Files in the folder being completed whose extension is one of the arguments (any case),
# and folders to descend into.
function __murmelnoise_cli_files
    set -l token (commandline -ct)
    for file in (__fish_complete_path $token)
        if string match -q -- '*/' $file
            echo $file
        else
            set -l extension (string lower -- (string match -r -- '\.[^./]*$' $file))
            contains -- $extension .$argv; and echo $file
        end
    end
end

complete -c murmelnoise-cli -f
complete -c murmelnoise-cli -n "not __fish_seen_subcommand_from $commands" -a build -d 'Synthesise a design into a WAV, FLAC or Ogg Vorbis file'
complete -c murmelnoise-cli -n "not __fish_seen_subcommand_from $commands" -a info -d 'Describe a .wav, .qvvoice, .qvnoise or .json file'
complete -c murmelnoise-cli -n "not __fish_seen_subcommand_from $commands" -a json -d 'Print a design as JSON text'
complete -c murmelnoise-cli -n "not __fish_seen_subcommand_from $commands" -a play -d 'Play a .wav, .qvvoice or .qvnoise file'
complete -c murmelnoise-cli -n "not __fish_seen_subcommand_from $commands" -a random -d 'Write a random design'
complete -c murmelnoise-cli -n "not __fish_seen_subcommand_from $commands" -s h -l help -d 'Print the usage'
complete -c murmelnoise-cli -n "not __fish_seen_subcommand_from $commands" -s V -l version -d 'Print the version'

complete -c murmelnoise-cli -n "__fish_seen_subcommand_from $commands" -l help -d 'Print the usage'
complete -c murmelnoise-cli -n "__fish_seen_subcommand_from build play" -l channels -x -a '1 2' -d 'Mono or stereo'
complete -c murmelnoise-cli -n "__fish_seen_subcommand_from build play" -l rate -x -a '11025 22050 44100' -d 'Sample rate in Hz'
complete -c murmelnoise-cli -n "__fish_seen_subcommand_from build play" -l bits -x -a '8 16' -d 'Bits per sample'
complete -c murmelnoise-cli -n "__fish_seen_subcommand_from build" -l out-dir -x -a '(__fish_complete_directories)' -d 'Folder the designs are built into'
complete -c murmelnoise-cli -n "__fish_seen_subcommand_from play" -l device -x -a '0\tALSA 1\tSDL2' -d 'Sound output'
complete -c murmelnoise-cli -n "__fish_seen_subcommand_from play" -l buffer -x -d 'Buffer length in seconds (0.01 to 1)'
complete -c murmelnoise-cli -n "__fish_seen_subcommand_from random" -l seed -x -d 'Seed of the design'

complete -c murmelnoise-cli -n "__fish_seen_subcommand_from build" -a '(__murmelnoise_cli_files qvnoise json wav flac ogg)'
complete -c murmelnoise-cli -n "__fish_seen_subcommand_from info play" -a '(__murmelnoise_cli_files wav qvvoice qvnoise json)'
complete -c murmelnoise-cli -n "__fish_seen_subcommand_from json" -a '(__murmelnoise_cli_files qvnoise json)'
complete -c murmelnoise-cli -n "__fish_seen_subcommand_from random" -a '(__murmelnoise_cli_files qvnoise)'
