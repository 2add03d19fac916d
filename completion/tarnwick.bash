# Bash completion of tarnwick: its commands, each command's options, the
# values of --render, --fail-on, --marks and --mirror, folders for --out, files for the options that take one,
# and for --plates the plate names of the document on the command line, as
# `tarnwick inks` lists them.

_tarnwick()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    # "--plates=Cy" reaches us as "--plates" "=" "Cy".
    if [[ $cur == "=" ]]; then
        cur=""
    elif [[ $prev == "=" && $COMP_CWORD -ge 2 ]]; then
        prev=${COMP_WORDS[COMP_CWORD-2]}
    fi

    # The command and the document given so far; options with a value skip it.
    local command="" document="" word i
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            --plates|--out|-o|--page-range|--resolution|--render|--report|--password-file|--fail-on|--jobs|--done|--failed|--marks|--slug|--screen)
                ((i++)) ;;
            -*|=) ;;
            *)
                if [[ -z $command ]]; then
                    command=$word
                elif [[ -z $document || $command == separate ]]; then  # separate takes several documents
                    document=$word
                fi ;;
        esac
    done

    local IFS=$'\n'
    case $prev in
        --out|-o|--done|--failed)
            COMPREPLY=($(compgen -d -- "$cur"))
            return ;;
        --report|--password-file)
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        --render)
            COMPREPLY=($(compgen -W $'vector\nraster\nauto' -- "$cur"))
            return ;;
        --resolution)
            COMPREPLY=($(compgen -W $'300\n600\n1200\n2400' -- "$cur"))
            return ;;
        --slug)
            COMPREPLY=($(compgen -W $'18\n36\n72' -- "$cur"))
            return ;;
        --screen)
            COMPREPLY=($(compgen -W $'none\n65\n85\n133\n150\n175' -- "$cur"))
            return ;;
        --mirror)
            # Only as --mirror=DIRECTION: the value is optional.
            [[ ${COMP_WORDS[COMP_CWORD-1]} == "=" ]] && COMPREPLY=($(compgen -W $'horizontal\nvertical\nnone' -- "$cur"))
            return ;;
        --page-range)
            return ;;
        --fail-on)
            # One kind, or the last of a list after its comma.
            local kinds=$'font-not-embedded\nfont-type3\nimage-resolution\nhairline\nwhite-overprint\nrich-black-text\ncolour-converted\ntotal-ink\nspot-alias\nraster-plates\ntransparency\nall'
            local before=""
            [[ $cur == *,* ]] && before=${cur%,*},
            COMPREPLY=($(compgen -P "$before" -W "$kinds" -- "${cur##*,}"))
            return ;;
        --marks)
            local marks=$'crop\nregistration\nlabel\ncolour-bar\nall\nnone'
            local listed=""
            [[ $cur == *,* ]] && listed=${cur%,*},
            COMPREPLY=($(compgen -P "$listed" -W "$marks" -- "${cur##*,}"))
            return ;;
        --plates)
            if [[ -n $document ]]; then
                local plates
                # Never a prompt for a password while completing.
                # Each line of the listing: the name, its kind and its colour.
                plates=$("${COMP_WORDS[0]}" inks -- "${document/#\~/$HOME}" 2>/dev/null </dev/null |
                    sed -nE 's/^(.*[^ ]) +(process|spot) +C[ 0-9]{3} M[ 0-9]{3} Y[ 0-9]{3} K[ 0-9]{3}  #[0-9a-f]{6}$/\1/p')
                COMPREPLY=($(compgen -W "$plates" -- "$cur"))
            fi
            return ;;
    esac

    local options
    case $command in
        separate) options=$'--plates\n--out\n--page-range\n--resolution\n--render\n--marks\n--slug\n--mirror\n--screen\n--negative\n--report\n--password-file\n--gui\n--proof\n--jobs\n--stop-on-error\n--fail-on\n--quiet\n--help' ;;
        check) options=$'--page-range\n--password-file\n--json\n--fail-on\n--help' ;;
        inks) options=$'--pages\n--json\n--page-range\n--password-file\n--help' ;;
        proof) options=$'--out\n--page-range\n--password-file\n--marks\n--slug\n--mirror\n--screen\n--negative\n--quiet\n--help' ;;
        watch) options=$'--out\n--done\n--failed\n--jobs\n--plates\n--resolution\n--render\n--marks\n--slug\n--mirror\n--screen\n--negative\n--page-range\n--password-file\n--proof\n--fail-on\n--quiet\n--help' ;;
        *) options=$'--help\n--version' ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ -z $command ]]; then
        COMPREPLY=($(compgen -W $'separate\ncheck\ninks\nproof\nwatch\nhelp' -- "$cur"))
    elif [[ $command == watch ]]; then
        [[ -z $document ]] && COMPREPLY=($(compgen -d -- "$cur"))
    elif [[ -z $document || $command == separate ]]; then  # separate takes several documents
        COMPREPLY=($(compgen -f -X '!*.[pP][dD][fF]' -- "$cur") $(compgen -d -- "$cur"))
    fi
}
# Names with spaces, such as a plate "Wick Green", are quoted as file names are.
complete -o filenames -F _tarnwick tarnwick
