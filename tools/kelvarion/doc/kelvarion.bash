# bash completion for kelvarion: subcommands, their options, preset names
# and files by extension.
_kelvarion() {
    local cur prev words cword
    _init_completion || return
    local commands="render presets template sign stamp fonts dataset check verify complete-signature serve"
    local template_commands="save load list delete rename export import backup restore"
    if [[ $cword -eq 1 ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi
    local command=${words[1]}
    if [[ $command == template && $cword -eq 2 ]]; then
        COMPREPLY=($(compgen -W "$template_commands --help" -- "$cur"))
        return
    fi
    case $prev in
        -p|--preset)
            COMPREPLY=($(compgen -W "$(kelvarion presets 2>/dev/null | awk 'NF {print $1}')" -- "$cur"))
            return ;;
        --strength)
            # The effects as the command's help lists them.
            COMPREPLY=($(compgen -W "$(kelvarion dataset --help 2>/dev/null |
                awk '/^Effects/ {e = 1; next} /^Seal kinds/ {e = 0} e && NF {print $1 "="}')" -- "$cur"))
            compopt -o nospace
            return ;;
        --out)
            _filedir -d
            return ;;
        -o|--output|-c|--config|--font-file|--sign|--emblem|--previews|--certificate|--key|--chain|--password-file|--prepare|--trust|--value|--cms|--pkcs11-module)
            _filedir
            return ;;
        -f|--format)
            COMPREPLY=($(compgen -W "png bmp base64 svg pdf" -- "$cur"))
            return ;;
        --shape)
            COMPREPLY=($(compgen -W "round triangle diamond rectangle-one-line rectangle-two-lines rectangle-two-columns rectangle-three-lines" -- "$cur"))
            return ;;
        --kinds)
            COMPREPLY=($(compgen -W "$(kelvarion dataset --help 2>/dev/null |
                awk '/^Seal kinds/ {k = 1; next} /^$/ {k = 0} k && NF {print $1}')" -- "$cur"))
            return ;;
        -r|--rule)
            # The built-in rules, as the command's help lists them, and rule files.
            COMPREPLY=($(compgen -W "$(kelvarion check --help 2>/dev/null | tr ',;' '\n\n' |
                grep -oE '[a-z-]+-[0-9]+-[0-9]+')" -- "$cur"))
            _filedir rule
            return ;;
        --corner)
            COMPREPLY=($(compgen -W "top-left top-right bottom-left bottom-right" -- "$cur"))
            return ;;
        --certify)
            COMPREPLY=($(compgen -W "no-changes forms annotations" -- "$cur"))
            return ;;
    esac
    if [[ $cur == -* ]]; then
        # The options a subcommand takes, read from its own help.
        local help
        if [[ $command == template ]]; then
            help=$(kelvarion template "${words[2]}" --help 2>/dev/null)
        else
            help=$(kelvarion "$command" --help 2>/dev/null)
        fi
        COMPREPLY=($(compgen -W "$(grep -oE '(^|[ ,])--?[A-Za-z][A-Za-z0-9-]*' <<<"$help" | tr -d ' ,')" -- "$cur"))
        return
    fi
    case $command in
        stamp) _filedir '@(pdf|PDF|png|PNG|jpg|JPG|jpeg|JPEG)' ;;
        verify|complete-signature) _filedir '@(pdf|PDF)' ;;
        sign) _filedir json ;;
        check) _filedir '@(png|PNG|json)' ;;
        *) _filedir ;;
    esac
}
complete -F _kelvarion kelvarion
