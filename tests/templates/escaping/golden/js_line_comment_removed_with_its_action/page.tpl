<script>f() // {{.x}}
</script>