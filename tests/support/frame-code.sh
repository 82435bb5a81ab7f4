# Sourced by the scripts that make test media: every video frame shows its
# number as text and as a 12-bit code along the bottom edge, cell i white when
# bit i of the frame number is set.
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

code_cells() { # height [cell size]
  local height=$1 cell=${2:-40} cells="" i
  for i in $(seq 0 11); do
    cells+=",drawbox=x=$((i * cell)):y=$((height - cell)):w=$cell:h=$cell:color=white:t=fill:enable='eq(mod(floor(n/pow(2\,$i))\,2)\,1)'"
  done
  printf '%s' "$cells"
}

# The filter for a 640×360 picture with cells of 20 pixels.
picture="drawtext=fontfile=${font}:text='%{frame_num}':start_number=0:fontsize=60:fontcolor=white:x=20:y=20$(code_cells 360 20)"
