# The rules every Markdown file of ours keeps (mdl, from ruby-mdl); see scripts/check-markdown.
all
# Tables and long sentences are written on one line each.
exclude_rule 'MD013'
# A fenced block of plain text needs no language.
exclude_rule 'MD040'
# A file quoted as it is (a property list) keeps its tabs.
rule 'MD010', ignore_code_blocks: true
# Numbered lists are numbered 1, 2, 3 as they read.
rule 'MD029', style: :ordered
