# Runs the bash completion of keepsake on command lines, as bash would at a
# Tab pressed at the end of each: one line read from standard input, one
# line of replies (blank-separated) written out. $1 is the completion file.
source /usr/share/bash-completion/bash_completion
source "$1"

# COMP_WORDS as bash makes them: parted at blanks, and at '=' and ':'
# (which COMP_WORDBREAKS holds) outside quotes, a run of them a word.
split_line() {
  local line=$1 w="" q="" c i
  COMP_WORDS=()
  for ((i = 0; i < ${#line}; i++)); do
    c=${line:i:1}
    if [[ -n $q ]]; then
      w+=$c
      [[ $c == "$q" ]] && q=""
      continue
    fi
    case $c in
      \' | \") q=$c; w+=$c ;;
      ' ') [[ -n $w ]] && COMP_WORDS+=("$w"); w="" ;;
      [=:]) [[ -n $w && $w != [=:]* ]] && { COMP_WORDS+=("$w"); w=""; }; w+=$c ;;
      *) [[ $w == [=:]* ]] && { COMP_WORDS+=("$w"); w=""; }; w+=$c ;;
    esac
  done
  COMP_WORDS+=("$w")
}

while IFS= read -r line; do
  split_line "$line"
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  # compopt complains outside a real completion; the replies are what count
  _keepsake keepsake "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
  echo "${COMPREPLY[*]}"
done
