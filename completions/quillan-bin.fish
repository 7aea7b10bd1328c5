# fish completion for quillan-bin: its two options.
complete -c quillan-bin -f
complete -c quillan-bin -l help -d help
complete -c quillan-bin -l version -d version
