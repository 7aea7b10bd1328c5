# fish completion for vesker: its options, the host and user of -H and -u, and after the job id
# the names of the job attributes ("name=" when the run stores them). The words are read as
# vesker's getopt_long reads them: the last of -s and -q sets the mode, the job is named by -j
# or by the first free argument, "--" ends the options.

# The long option a word names, abbreviations included (getopt_long takes any unambiguous
# prefix); nothing when it names none or several.
function __vesker_long_option
    set -l word (string replace -r -- '^--' '' $argv[1] | string replace -r -- '=.*' '')
    set -l options host mark wait ssl set user query help job version
    if contains -- $word $options
        echo $word
        return
    end
    set -l found (string match -- "$word*" $options)
    test (count $found) -eq 1; and echo $found
end

# What the words before the cursor say, one per line: the mode (set or query), whether the job
# is named (yes or no), the option whose argument the cursor is on (or none), whether "--"
# ended the options (yes or no).
function __vesker_state
    set -l words (commandline -opc)
    set -e words[1]
    set -l mode query
    set -l job no
    set -l argument_of none
    set -l ended no
    for word in $words
        if test $argument_of != none
            set argument_of none
            continue
        end
        if test $ended = yes; or not string match -q -- '-*' $word; or test $word = -
            set job yes
            continue
        end
        if test $word = --
            set ended yes
        else if string match -q -- '--*' $word
            set -l option (__vesker_long_option $word)
            switch "$option"
                case set
                    set mode set
                case query
                    set mode query
                case job
                    set job yes
            end
            if not string match -q -- '*=*' $word; and contains -- "$option" host user job
                set argument_of $option
            end
        else
            # A cluster of short options; H, u and j take the rest of it, or the next word.
            set -l letters (string split '' -- (string sub -s 2 -- $word))
            for k in (seq (count $letters))
                switch $letters[$k]
                    case s
                        set mode set
                    case q
                        set mode query
                    case j H u
                        test $letters[$k] = j; and set job yes
                        test $k -eq (count $letters); and set argument_of $letters[$k]
                        break
                end
            end
        end
    end
    printf '%s\n' $mode $job $argument_of $ended
end

# After the job id, outside an option's argument and not on an option: the attribute names,
# for the mode given.
function __vesker_wants_attribute
    set -l state (__vesker_state)
    set -l token (commandline -ct)
    test $state[1] = $argv[1]; and test $state[2] = yes; and test $state[3] = none
    and begin
        test $state[4] = yes; or not string match -q -- '-*' $token
    end
    and not string match -q -- '*=*' $token
end

# Options only where getopt_long still reads them.
function __vesker_takes_options
    set -l state (__vesker_state)
    test $state[4] = no
end

# The job attributes of the print system, standard and "mac-" (job-request/operations/vocabulary.h).
set -l attributes job-id job-state job-name copies job-k-octets job-printer-uri \
    job-originating-user-name job-priority mac-job-mac mac-job-marked mac-job-user-name \
    mac-job-derive mac-job-origin mac-inv-num mac-owner-phone mac-workplace-id mac-distribution

complete -c vesker -f
complete -c vesker -n __vesker_takes_options -s H -l host -x -a '(__fish_print_hostnames)' -d server
complete -c vesker -n __vesker_takes_options -s m -l mark -d 'send mark cmd'
complete -c vesker -n __vesker_takes_options -s w -l wait -d 'wait for the derived jobs'
complete -c vesker -n __vesker_takes_options -s E -l ssl -d 'use SSL'
complete -c vesker -n __vesker_takes_options -s s -l set -d 'set attributes'
complete -c vesker -n __vesker_takes_options -s u -l user -x -a '(__fish_complete_users)' -d user
complete -c vesker -n __vesker_takes_options -s q -l query -d 'get attributes'
complete -c vesker -n __vesker_takes_options -s h -l help -d help
complete -c vesker -n __vesker_takes_options -s j -l job -x -d 'job id'
complete -c vesker -n __vesker_takes_options -s v -l version -d 'print version'
complete -c vesker -n '__vesker_wants_attribute query' -a "$attributes"
complete -c vesker -n '__vesker_wants_attribute set' -a (string join ' ' -- $attributes=)
